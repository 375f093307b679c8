#include "app/window/swarm_check_controller.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <unordered_map>

#include "app/results/result_list_view.h"
#include "app/results/search_tabs.h"
#include "app/results/swarm_details_dialog.h"
#include "app/window/after_library_writes.h"
#include "library/library_writer.h"
#include "library/result_library.h"
#include "torrent/row_key.h"

namespace korvane {
namespace {

long long seconds_now() { return QDateTime::currentSecsSinceEpoch(); }

using KeptChecks = std::unordered_map<std::string, SwarmResult>;

}  // namespace

SwarmCheckController::SwarmCheckController(SearchTabs& tabs, SwarmSettings settings,
                                           long long first_rows, QWidget* window)
    : QObject(window),
      tabs_(tabs),
      window_(window),
      settings_(std::move(settings)),
      first_rows_(first_rows) {}

SwarmCheckController::~SwarmCheckController() { shut_down(); }

void SwarmCheckController::set_library(std::string path, LibraryWriter* writer) {
  library_path_ = std::move(path);
  library_writer_ = writer;
}

void SwarmCheckController::check_selected_rows() {
  tabs_.record_selected_tab();
  ResultListView* list = tabs_.selected_list();
  if (list != nullptr) check_rows(list, list->selected_rows());
}

void SwarmCheckController::check_rows(ResultListView* list, const std::vector<int>& rows) {
  ResultListModel* model = list->result_model();
  std::vector<SwarmRequest> requests;
  for (const int row : rows) {
    if (row < 0 || row >= model->rowCount()) continue;
    const ResultRow found = model->row(row);
    std::string key = row_key(found);
    if (key.empty() || !checking_.insert(std::move(key)).second) continue;
    requests.push_back({found.magnet, found.size});
  }
  if (requests.empty()) return;
  // A DHT switched since the checker was made: a new one, between rounds.
  if (checker_ != nullptr && checker_dht_ != settings_.dht && checks_done_ == checks_total_) {
    checker_.reset();
  }
  if (checker_ == nullptr) {
    checker_dht_ = settings_.dht;
    SwarmSettings settings = settings_;
    settings.proxy = proxy_;
    // Called on the checker's thread; the checker ends before this object.
    checker_ = std::make_unique<SwarmChecker>(settings, [this](size_t, const SwarmResult& result) {
      QMetaObject::invokeMethod(
          this, [this, result] { on_checked(result); }, Qt::QueuedConnection);
    });
  }
  if (checks_done_ == checks_total_) {  // a new round
    checks_total_ = checks_done_ = checks_seeded_ = 0;
    checks_cancelled_ = false;
  }
  checks_total_ += static_cast<int>(requests.size());
  for (SwarmRequest& request : requests) checker_->check(std::move(request));
  Q_EMIT status_note(progress_note());
}

void SwarmCheckController::check_first_rows(ResultListView* list) {
  const auto rows =
      static_cast<int>(std::min<long long>(first_rows_, list->result_model()->rowCount()));
  std::vector<int> first(static_cast<size_t>(std::max(rows, 0)));
  for (int i = 0; i < rows; ++i) first[static_cast<size_t>(i)] = i;
  if (!first.empty()) check_rows(list, first);
}

void SwarmCheckController::on_checked(const SwarmResult& result) {
  ++checks_done_;
  checking_.erase(row_key({"", "", std::string(kMagnetPrefix) + result.hash}));
  if (result.failure != SwarmFailure::kCancelled && !result.hash.empty()) {
    for (ResultListView* list : tabs_.list_registry()) list->result_model()->set_check(result);
    if (library_writer_ != nullptr) library_writer_->add_swarm_check(result);
    if (result.verdict == SwarmVerdict::kSeeded) ++checks_seeded_;
  }
  if (checks_done_ < checks_total_) {
    Q_EMIT status_note(progress_note());
    return;
  }
  checking_.clear();
  Q_EMIT status_note(checks_cancelled_ ? QStringLiteral("种子检查已取消")
                                       : QStringLiteral("种子检查完毕：%1 个中 %2 个有人做种")
                                             .arg(checks_total_)
                                             .arg(checks_seeded_));
}

QString SwarmCheckController::progress_note() const {
  return QStringLiteral("正在检查种子 %1/%2").arg(checks_done_).arg(checks_total_);
}

void SwarmCheckController::cancel() {
  if (checker_ == nullptr || checks_done_ == checks_total_) return;
  checks_cancelled_ = true;
  checker_->cancel();
}

void SwarmCheckController::shut_down() {
  if (checker_ != nullptr) checker_->cancel();
  checker_.reset();
}

SwarmDetailsDialog* SwarmCheckController::open_details() {
  tabs_.record_selected_tab();
  ResultListView* list = tabs_.selected_list();
  if (list == nullptr) return nullptr;
  const int row = list->selected_row();
  const SwarmResult* check = list->result_model()->check_of(row);
  if (check == nullptr) {
    if (row >= 0) Q_EMIT status_note(QStringLiteral("这一行还没有检查种子：请先点“检查种子”"));
    return nullptr;
  }
  auto* dialog = new SwarmDetailsDialog(
      *check, QString::fromStdString(list->result_model()->cell(row, 0)), seconds_now(), window_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
  return dialog;
}

void SwarmCheckController::open_details_of_row(int row) {
  tabs_.record_selected_tab();
  ResultListView* list = tabs_.selected_list();
  // A row never checked does nothing, as before there were checks.
  if (list == nullptr || list->result_model()->check_of(row) == nullptr) return;
  list->selectRow(list->filter_model()->mapFromSource(list->result_model()->index(row, 0)).row());
  open_details();
}

void SwarmCheckController::show_kept_checks(ResultListView* list) {
  if (library_path_.empty() || list == nullptr) return;
  const ResultListModel* model = list->result_model();
  std::vector<std::string> keys;
  keys.reserve(static_cast<size_t>(model->rowCount()));
  for (int row = 0; row < model->rowCount(); ++row) {
    if (std::string key = row_key(model->row(row)); !key.empty()) keys.push_back(std::move(key));
  }
  if (keys.empty()) return;
  ++kept_checks_reading_;
  auto* watcher = new QFutureWatcher<KeptChecks>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, list = QPointer(list)] {
    const KeptChecks checks = watcher->result();
    watcher->deleteLater();
    --kept_checks_reading_;
    if (!list) return;
    for (const auto& [key, check] : checks) list->result_model()->set_check(check);
  });
  auto query = [watcher, path = library_path_, keys = std::move(keys)] {
    watcher->setFuture(QtConcurrent::run([path, keys] {
      KeptChecks checks;
      std::unique_ptr<ResultLibrary> library;
      // Without a library to read, the rows show no kept checks.
      if (ResultLibrary::open(path, &library)) (void)library->swarm_checks(keys, &checks);
      return checks;
    }));
  };
  // The rows of the last search may still be on their way to the file.
  after_library_writes(library_writer_, this, query);
}

}  // namespace korvane

// The meta-object code beside the class, so that the static library links
// each class only where it is used.
#include "moc_swarm_check_controller.cpp"
