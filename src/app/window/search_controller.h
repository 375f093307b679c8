// Runs the window's search and brings its reports to the UI thread. A search
// is one engine's SearchRun, or several engines' SearchRuns at once, each
// with its own probe and pool of workers. The rows of each page go into the
// search's result model, packed (PackedBatch) on the search's own threads:
// for one engine appended but for the keys listed already, for several
// merged by info-hash with their sources, so that a list never shows a row
// it would take away again (after a stop neither). The pages go in at most once every
// kRowsInterval, together and in their order (one insertion for a run of pages of one engine): a
// page after a pause goes in at once, and pages that come without pause leave the UI thread time
// between two insertions. The search ends when every engine's search has ended; then the repeats
// are removed from the model (row_key) and `finished` is raised. The search's threads never touch
// a widget or a model: each report is queued to this object's thread and
// dropped there when the search it belongs to has been cancelled meanwhile.
// Each page's rows also go to the local library, when there is one. UI
// thread only.
#ifndef KORVANE_APP_SEARCH_CONTROLLER_H_
#define KORVANE_APP_SEARCH_CONTROLLER_H_

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/results/result_list_model.h"
#include "engine/host_memory.h"
#include "library/library_writer.h"
#include "search/engine_health.h"
#include "search/search_run.h"

namespace korvane {

class SearchController : public QObject {
  Q_OBJECT

 public:
  // The least time between two insertions of a search's rows.
  static constexpr int kRowsInterval = 16;  // ms

  explicit SearchController(QObject* parent = nullptr);
  // Cancels a running search and joins its threads.
  ~SearchController() override;

  // For the searches started from now on.
  void set_options(const SearchOptions& options) { options_ = options; }
  void set_fetcher(PageFetcher fetcher) { fetcher_ = std::move(fetcher); }
  // The file that remembers the host that last answered each engine
  // (host_memory.h), read at the start of each search and written after it;
  // "" (the default, and the demo) remembers nothing. A damaged file is named
  // once on standard error.
  void set_host_memory_file(std::string path) { host_memory_file_ = std::move(path); }
  // The library that the rows of the searches started from now on go to (by
  // the searches' own threads), or none; at most `max_rows` torrents are
  // kept. Rows that no earlier search of the same keyword found are marked
  // new in the model once written (ResultListModel::mark_new). `library`
  // must outlive every search and must be destroyed before this controller.
  void set_library(LibraryWriter* library, long long max_rows) {
    library_ = library;
    library_max_rows_ = max_rows;
  }

  // Starts a search of every engine of `engines` (in engine order) at once,
  // its rows going to `model`, emptied first: with `with_sources`, a list of
  // several engines (ResultListModel::reset with the engines' labels); else a
  // list of three columns, for one engine. False when a search is running
  // already or there is no engine.
  bool start(const std::vector<SearchEngine>& engines, const std::string& keyword,
             ResultListModel* model, bool with_sources);
  // A search of one engine.
  bool start(const SearchEngine& engine, const std::string& keyword, ResultListModel* model) {
    return start(std::vector<SearchEngine>{engine}, keyword, model, false);
  }
  // Every engine's page tasks not yet begun do nothing; the search then ends
  // as usual.
  void stop();
  // Ends a running search at once: every engine's requests in flight are
  // aborted, all its threads joined. No signal of it follows.
  void cancel();

  bool running() const { return !engines_.empty(); }
  // True between stop() and the end of the search.
  bool stopping() const { return running() && stopped_; }
  // The running (or last) search's model; null once it is gone.
  ResultListModel* model() const { return model_; }
  // How each engine of the running (or last) search fares, in engine order:
  // as it runs, and its verdict once it has ended.
  std::vector<EngineHealth> health() const;

 Q_SIGNALS:
  // The search of engine `engine_label` fetches only `pages_fetched` of the
  // `pages_wanted` pages its hit count needs.
  void page_capped(const QString& engine_label, int pages_wanted, int pages_fetched);
  // Every engine's search has ended; all threads are joined. kNoHits when no
  // engine gave a row (but for a search stopped before any engine had its
  // say); health() tells what happened to each.
  void finished(korvane::SearchOutcome outcome);

 private:
  class Bridge;
  struct EngineSearch;

  // Queues a page's rows for the model (any thread).
  void queue_rows(uint64_t search_id, size_t engine, PackedBatch rows);
  // Flushes the queued pages now, or when kRowsInterval has passed since the
  // last flush.
  void schedule_flush();
  // Puts every queued page of the running search into the model.
  void flush_rows();
  void on_page_cap(uint64_t search_id, size_t engine, int wanted, int fetched);
  void on_finished(uint64_t search_id, size_t engine, SearchOutcome outcome);
  // Joins every engine's threads, keeps the hosts that answered and forgets
  // the search's runs.
  void end_runs();
  void remember_answering_hosts();

  SearchOptions options_;
  PageFetcher fetcher_;
  std::string host_memory_file_;
  std::optional<HostMemory> host_memory_;  // of the running (or last) search
  bool host_memory_problem_said_ = false;
  uint64_t search_id_ = 0;
  std::vector<std::unique_ptr<EngineSearch>> engines_;  // while a search runs
  std::vector<EngineHealth> last_health_;               // of the last search
  QPointer<ResultListModel> model_;
  LibraryWriter* library_ = nullptr;
  long long library_max_rows_ = 0;
  std::string keyword_;  // of the running (or last) search
  struct QueuedRows {
    uint64_t search_id;
    size_t engine;
    PackedBatch rows;
  };
  std::mutex queue_mutex_;
  std::vector<QueuedRows> queued_rows_;  // guarded by queue_mutex_
  QTimer flush_timer_;
  QElapsedTimer since_flush_;
  bool with_sources_ = false;
  bool stopped_ = false;
};

}  // namespace korvane

#endif  // KORVANE_APP_SEARCH_CONTROLLER_H_
