// The update window: a small borderless window that downloads the new
// program file beside the running one, shows its progress every 200 ms in
// the label 透明标签1 ("50% ") and the bar 进度条1, then checks the file
// (its SHA-256, and that it is a program of this platform answering the
// announced version), moves it over the program's file and starts it,
// putting the old file back when it cannot start. exec() returns
// once that is done, has failed, or the user pressed Esc (which ends the
// download). The window shows no message itself; outcome() and failure()
// say what happened. UI thread only; the download runs on a thread of its
// own.
#ifndef KORVANE_APP_UPDATE_WINDOW_H_
#define KORVANE_APP_UPDATE_WINDOW_H_

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>

#include "app/update/update_install.h"
#include "web/file_download.h"

class QLabel;
class QProgressBar;
class QTimer;

namespace korvane {

// What to download and what it replaces.
struct UpdateTarget {
  QString version;
  QString checksum;  // SHA-256, hex
  // The address, proxy, time-outs and trusted certificates of the download.
  DownloadRequest download;
  // The program file the update replaces, and the arguments the new program
  // is started with.
  QString program_path;
  QStringList arguments;
  // Starts the new program once it is in place.
  ProgramStarter start = start_program;
};

class UpdateWindow : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 383;
  static constexpr int kHeight = 81;
  static constexpr int kTickMs = 200;

  enum class Outcome {
    kDownloading,
    kStarted,     // the new program is in place and was started
    kNotStarted,  // the new program could not be started; the old file is
                  // back in place (failure() says if that failed too)
    kFailed,      // nothing was replaced; failure() says why
    kCancelled,   // Esc ended the download
  };

  // Starts the download into update_part_path() (an earlier file of that
  // name is removed first) and the progress timer.
  explicit UpdateWindow(UpdateTarget target, QWidget* parent = nullptr);
  // Ends a download still running and removes its file.
  ~UpdateWindow() override;

  Outcome outcome() const { return outcome_; }
  const QString& failure() const { return failure_; }
  const QString& part_path() const { return part_path_; }

  // The progress as the window shows it: the label's whole percent and the
  // bar's position for `done` of `total` bytes (0 while the total is
  // unknown).
  static int label_percent(std::int64_t done, std::int64_t total);
  static int bar_position(std::int64_t done, std::int64_t total);

 protected:
  void reject() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void build_controls();
  void progress_tick();
  // On the UI thread, once the download thread is done with the file.
  void download_finished(const Status& outcome);

  UpdateTarget target_;
  QString part_path_;
  Outcome outcome_ = Outcome::kDownloading;
  QString failure_;
  std::atomic<std::int64_t> total_{0};
  QTimer* timer_ = nullptr;
  QLabel* percent_label_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPoint drag_offset_;
  FileDownload download_;
};

}  // namespace korvane

#endif  // KORVANE_APP_UPDATE_WINDOW_H_
