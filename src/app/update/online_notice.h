// The online notice check of the main window's creation: it sets the window
// title at once, then reads the notice page in the background, so the window
// shows and works meanwhile. When the answer comes (at most about 10 s
// later): a page without the end marker, or no answer, shows nothing; a page
// that offers an update (notice_action) tells the user and, unless the
// package manager updates the program (self_update off), downloads the new
// program in the update window, puts it in place of the program's file,
// starts it and asks for the program to end (a file that fails its checks,
// or a new program that cannot start, leaves the old program in place: the
// user is told why and the program goes on); otherwise the page's
// announcement is shown. An address whose host is a placeholder (a name
// under .invalid, is_placeholder_host) is never looked up: the check ends
// at once with nothing to show. UI thread only; the request runs on a thread of its
// own, ended and joined when the object goes.
#ifndef KORVANE_APP_ONLINE_NOTICE_H_
#define KORVANE_APP_ONLINE_NOTICE_H_

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "text/status.h"
#include "user/notice_page.h"

class QWidget;

namespace korvane {

// False in the package build: the package manager updates the program, so a
// new version is only announced, never downloaded or put in place.
bool updates_itself();

struct NoticeSetup {
  // Off: only the title is set.
  bool enabled = false;
  // The notice page's address.
  std::string url;
  // The proxy as libcurl takes it; "" takes it from the environment.
  std::string proxy;
  // Certificates (PEM) trusted instead of the system's; "" for the system's.
  std::string trusted_certificates;
  // The program file an update replaces and the arguments the new program
  // gets; empty: this program's file and its arguments.
  QString program_path;
  std::optional<QStringList> program_arguments;
  // Off: an update is announced ("update through the package manager") and
  // nothing is downloaded or replaced.
  bool self_update = updates_itself();
  // Seconds without a byte before the update's download counts as stalled.
  int download_stall_seconds = 10;
};

// The built-in address of the notice page, and the page format's markers.
std::string default_notice_url();
NoticeMarkers notice_markers();

// The notice page of the demo sites: version `version`, an announcement, no
// update.
std::string demo_notice_page(const QString& version);

class OnlineNotice : public QObject {
  Q_OBJECT

 public:
  // The seconds a notice request may take in all.
  static constexpr int kRequestSeconds = 10;

  OnlineNotice(QWidget& window, NoticeSetup setup, QObject* parent = nullptr);
  ~OnlineNotice() override;

  // Sets the window's title to the title prefix and `version`, then (when
  // enabled) starts the request.
  void start(const QString& version);
  bool running() const { return fetch_.joinable() && !handled_; }

 Q_SIGNALS:
  // Everything the page asked for is done (boxes closed, no update taken).
  void finished();
  // The update has been put in place (and started, or the user was told it
  // could not be), or the user ended the update window: the program ends.
  void end_program();

 private:
  void page_arrived(const Status& status, const std::string& body);
  // The update path; false when it did not end the program.
  bool offer_update(const NoticePage& page);
  void show_box(const QString& text);

  QPointer<QWidget> window_;
  NoticeSetup setup_;
  QString version_;
  std::atomic<bool> cancel_{false};
  bool handled_ = false;
  std::thread fetch_;
};

}  // namespace korvane

#endif  // KORVANE_APP_ONLINE_NOTICE_H_
