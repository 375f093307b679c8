#include "serve/live_searches.h"

#include <algorithm>
#include <atomic>
#include <functional>

#include "torrent/row_merger.h"

namespace korvane {

// One keyword searched on some engines: their runs, the rows each has given
// so far, and the merged rows once all have ended.
class LiveSearch {
 public:
  LiveSearch(const std::string& keyword, std::vector<SearchEngine> engines,
             const SearchOptions& options, const PageFetcher& fetcher, LibraryWriter* library)
      : keyword_(keyword), library_(library), found_(engines.size()) {
    for (size_t i = 0; i < engines.size(); ++i) {
      labels_.push_back(engines[i].label);
      observers_.push_back(std::make_unique<Observer>(*this, i));
      runs_.push_back(std::make_unique<SearchRun>(std::move(engines[i]), keyword,
                                                  *observers_.back(), options, fetcher));
    }
  }

  ~LiveSearch() { join(); }

  // Runs the search on a thread of its own; `ended` is called once it has
  // ended.
  void start(int64_t library_max_rows, std::function<void()> ended) {
    thread_ = std::thread([this, library_max_rows, ended = std::move(ended)] {
      for (auto& run : runs_) run->start();
      for (auto& run : runs_) run->wait();
      if (library_ != nullptr) library_->finish_search(keyword_, library_max_rows);
      // In page order, merged in engine order: as a search of the command
      // line lists them.
      RowMerger merger(labels_);
      for (size_t i = 0; i < runs_.size(); ++i) merger.add(i, runs_[i]->take_rows());
      {
        std::lock_guard lock(mutex_);
        merged_ = merger.take_rows();
        done_ = true;
        ended_at_ = std::chrono::steady_clock::now();
      }
      changed_.notify_all();
      ended();
      finished_ = true;
    });
  }

  ResultTable rows(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [this] { return done_; });
    if (done_) return merged_;
    RowMerger merger(labels_);
    for (size_t i = 0; i < found_.size(); ++i) merger.add(i, found_[i]);
    return merger.take_rows();
  }

  void cancel() {
    for (auto& run : runs_) run->cancel();
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // The thread has done everything but return.
  bool finished() const { return finished_; }
  // Whether it runs, or ended so short a time ago that its rows still
  // answer.
  bool fresh(std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(mutex_);
    return !done_ || now - ended_at_ < kReuseSearch;
  }

 private:
  class Observer : public SearchObserver {
   public:
    Observer(LiveSearch& search, size_t engine) : search_(search), engine_(engine) {}
    void on_rows(int, const ResultTable& rows) override {
      {
        std::lock_guard lock(search_.mutex_);
        ResultTable& found = search_.found_[engine_];
        found.insert(found.end(), rows.begin(), rows.end());
      }
      if (search_.library_ != nullptr) {
        search_.library_->add(search_.keyword_, search_.labels_[engine_], rows);
      }
    }
    void on_progress(const SearchProgress&) override {}
    void on_page_cap(int, int) override {}
    void on_finished(SearchOutcome, const std::string&) override {}

   private:
    LiveSearch& search_;
    const size_t engine_;
  };

  const std::string keyword_;
  LibraryWriter* const library_;
  std::vector<std::string> labels_;
  std::vector<std::unique_ptr<Observer>> observers_;
  std::vector<std::unique_ptr<SearchRun>> runs_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ResultTable> found_;  // by engine, as the pages came
  ResultTable merged_;
  bool done_ = false;
  std::chrono::steady_clock::time_point ended_at_{};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

LiveSearches::LiveSearches(const EngineCatalogue& engines, SearchOptions options,
                           PageFetcher fetcher, LibraryWriter* library, int64_t library_max_rows,
                           int max_running)
    : engines_(engines),
      options_(std::move(options)),
      fetcher_(std::move(fetcher)),
      library_(library),
      library_max_rows_(library_max_rows),
      max_running_(std::max(1, max_running)) {}

LiveSearches::~LiveSearches() {
  cancel_all();
  std::vector<std::shared_ptr<LiveSearch>> all;
  {
    std::lock_guard lock(mutex_);
    all = all_;
  }
  for (auto& search : all) search->join();
}

void LiveSearches::cancel_all() {
  std::vector<std::shared_ptr<LiveSearch>> all;
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    all = all_;
  }
  search_ended_.notify_all();
  for (auto& search : all) search->cancel();
}

int LiveSearches::started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

std::optional<ResultTable> LiveSearches::rows(const std::string& keyword,
                                              const std::vector<size_t>& chosen,
                                              std::chrono::milliseconds budget) {
  const auto now = std::chrono::steady_clock::now();
  const auto deadline = now + budget;
  const auto wait_until = now + std::min<std::chrono::milliseconds>(budget, kWaitForSearch);
  std::string key;
  for (size_t index : chosen) key += std::to_string(index) + ",";
  key += '\n' + keyword;
  std::shared_ptr<LiveSearch> search;
  std::vector<std::shared_ptr<LiveSearch>> ended;
  {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (cancelled_) return ResultTable();
      // Searches whose threads are done are let go.
      std::erase_if(all_, [&ended](const std::shared_ptr<LiveSearch>& s) {
        if (!s->finished()) return false;
        ended.push_back(s);
        return true;
      });
      const auto at = std::chrono::steady_clock::now();
      std::erase_if(running_, [at](const auto& entry) { return !entry.second->fresh(at); });
      if (const auto found = running_.find(key); found != running_.end()) {
        search = found->second;
        break;
      }
      if (running_count_ < max_running_) {
        std::vector<SearchEngine> engines;
        for (size_t index : chosen) engines.push_back(engines_[index]);
        search =
            std::make_shared<LiveSearch>(keyword, std::move(engines), options_, fetcher_, library_);
        running_[key] = search;
        all_.push_back(search);
        ++started_;
        ++running_count_;
        search->start(library_max_rows_, [this] {
          {
            std::lock_guard ended_lock(mutex_);
            --running_count_;
          }
          search_ended_.notify_all();
        });
        break;
      }
      if (search_ended_.wait_until(lock, wait_until) == std::cv_status::timeout) break;
    }
  }
  for (auto& s : ended) s->join();
  if (!search) return std::nullopt;
  return search->rows(deadline);
}

}  // namespace korvane
