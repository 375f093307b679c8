// The main window's swarm checks (检查种子) and their details (种子详情). Owns
// the SwarmChecker, made on the first check with the settings and the proxy
// of that moment, and the count of the round of checks under way. A check's
// result comes back on the checker's thread and is handed to this object's
// thread; there it fills 做种 and 下载 of every list of the tabs holding the
// torrent and goes to the library, when there is one. A torrent being
// checked is not queued again. How far the round is, and how it ended, is
// reported through status_note. A new search cancels the checks (cancel());
// shut_down() and the destructor end the checker within 2 s. The lists also
// show the checks the library kept for their rows, read on a thread of its
// own. UI thread only.
#ifndef KORVANE_APP_SWARM_CHECK_CONTROLLER_H_
#define KORVANE_APP_SWARM_CHECK_CONTROLLER_H_

#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "swarm/swarm_checker.h"

class QWidget;

namespace korvane {

class LibraryWriter;
class ResultListView;
class SearchTabs;
class SwarmDetailsDialog;

// The row menu's items of the swarm check.
inline const char* const kCheckSwarmText = "检查种子";
inline const char* const kSwarmDetailsText = "种子详情";

class SwarmCheckController : public QObject {
  Q_OBJECT

 public:
  // `tabs` holds the lists checked and must outlive this object; `settings`
  // are the checker's but for its proxy (set_proxy); the first `first_rows`
  // rows of every search are checked once it ends (check_first_rows).
  // `window` parents this object and the details dialogs.
  SwarmCheckController(SearchTabs& tabs, SwarmSettings settings, long long first_rows,
                       QWidget* window);
  // shut_down().
  ~SwarmCheckController() override;

  // The library the checks go to and are read back from: its file ("" for
  // none: no kept checks are shown) and its writer (null when searches are
  // not written, then nothing is added to it). `writer` must outlive the
  // checker (shut_down()).
  void set_library(std::string path, LibraryWriter* writer);
  // The proxy of a checker made from now on.
  void set_proxy(const std::string& proxy) { proxy_ = proxy; }
  // How many first rows of every search are checked (0 for none).
  long long first_rows() const { return first_rows_; }
  void set_first_rows(long long rows) { first_rows_ = rows; }
  // Whether the checks begun from now on ask the DHT (those of the round
  // under way keep theirs).
  bool dht() const { return settings_.dht; }
  void set_dht(bool dht) { settings_.dht = dht; }

  // 检查种子: checks the swarms of the selected rows of the selected list in
  // the background; the status note tells how far it is.
  void check_selected_rows();
  // Queues checks of rows `rows` (model rows) of `list`; rows without a hash
  // and torrents being checked are left out.
  void check_rows(ResultListView* list, const std::vector<int>& rows);
  // Checks the first first_rows() rows of `list`.
  void check_first_rows(ResultListView* list);
  // 种子详情: the details of the selected row's check, or nullptr (no row,
  // or not checked). The dialog deletes itself when closed.
  SwarmDetailsDialog* open_details();
  // A double click on model row `row` of the selected list: selects it and
  // opens its details; a row never checked does nothing.
  void open_details_of_row(int row);
  // Fills `list` with the checks the library keeps for its rows, read on a
  // thread of its own (after the rows on their way to the file are written).
  void show_kept_checks(ResultListView* list);
  // Cancels the checks queued or running; their results are dropped.
  void cancel();
  // Cancels the checks and ends the checker (within 2 s): no result comes
  // back after it.
  void shut_down();
  // Checks still to come back (0 when none run).
  int checks_left() const { return checks_total_ - checks_done_; }
  // How many checks the checker has begun since it was made
  // (SwarmChecker::checks_begun); 0 before the first check.
  size_t checks_begun() const { return checker_ == nullptr ? 0 : checker_->checks_begun(); }
  // Reads of kept checks (show_kept_checks) whose checks are not shown yet.
  int kept_checks_reading() const { return kept_checks_reading_; }

 Q_SIGNALS:
  // What the status bar should lead with for a while: how far the checks
  // are, how they ended, or why no details open.
  void status_note(const QString& text);

 private:
  // A check came back (on this object's thread).
  void on_checked(const SwarmResult& result);
  // "正在检查种子 done/total" of the round under way.
  QString progress_note() const;

  SearchTabs& tabs_;
  QWidget* window_;
  SwarmSettings settings_;
  std::string proxy_;
  long long first_rows_ = 0;
  std::string library_path_;
  LibraryWriter* library_writer_ = nullptr;
  // Made on the first check, and again after the DHT was switched.
  std::unique_ptr<SwarmChecker> checker_;
  bool checker_dht_ = true;  // whether checker_ asks the DHT
  int checks_total_ = 0;     // since the checks last all came back
  int checks_done_ = 0;
  int checks_seeded_ = 0;
  std::unordered_set<std::string> checking_;  // the keys being checked
  bool checks_cancelled_ = false;
  int kept_checks_reading_ = 0;
};

}  // namespace korvane

#endif  // KORVANE_APP_SWARM_CHECK_CONTROLLER_H_
