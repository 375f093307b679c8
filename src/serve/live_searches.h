// The live searches of the server's requests, shared: a keyword searched
// on the same engines while a search of it runs joins that search instead
// of starting another; a search that ended less than kReuseSearch ago
// answers again (a client reads its pages one request at a time). A search
// runs to its end whoever still waits for it, its rows going to the library
// as they come. At most `max_running` searches run at once: a request for
// a new search while they do waits for one of them to end, at most
// kWaitForSearch (and no longer than its budget), and then gets no live
// rows.
#ifndef KORVANE_SERVE_LIVE_SEARCHES_H_
#define KORVANE_SERVE_LIVE_SEARCHES_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/search_engine.h"
#include "library/library_writer.h"
#include "search/search_run.h"

namespace korvane {

class LiveSearch;

// How long the rows of a search that has ended answer the same search.
inline constexpr std::chrono::seconds kReuseSearch{60};
// How long a new search waits for a running one to end.
inline constexpr std::chrono::seconds kWaitForSearch{2};
inline constexpr int kDefaultLiveSearches = 4;

class LiveSearches {
 public:
  // `engines` (their hosts applied) and `library` (may be null) outlive
  // this object.
  LiveSearches(const EngineCatalogue& engines, SearchOptions options, PageFetcher fetcher,
               LibraryWriter* library, int64_t library_max_rows,
               int max_running = kDefaultLiveSearches);
  // Cancels the searches still running and waits for them.
  ~LiveSearches();
  LiveSearches(const LiveSearches&) = delete;
  LiveSearches& operator=(const LiveSearches&) = delete;

  // The rows of `keyword` on the engines `chosen` (indexes, in catalogue
  // order), merged as a search of several engines merges them: all of them
  // once the search has ended, or those found when `budget` has passed.
  // Starts the search, or joins the one of the same keyword and engines
  // that is running or ended within kReuseSearch. None when max_running
  // searches ran until the wait for one of them was over. Several threads
  // may call it at once.
  std::optional<ResultTable> rows(const std::string& keyword, const std::vector<size_t>& chosen,
                                  std::chrono::milliseconds budget);

  // Cancels every search running; later calls answer at once with no rows.
  void cancel_all();
  // How many searches were started: for the tests of the sharing.
  int started() const;

 private:
  const EngineCatalogue& engines_;
  const SearchOptions options_;
  const PageFetcher fetcher_;
  LibraryWriter* const library_;
  const int64_t library_max_rows_;
  const int max_running_;

  mutable std::mutex mutex_;
  bool cancelled_ = false;
  int started_ = 0;
  int running_count_ = 0;  // started and not yet ended
  std::condition_variable search_ended_;
  // By keyword and engines: running, or ended and kept for kReuseSearch.
  std::map<std::string, std::shared_ptr<LiveSearch>> running_;
  std::vector<std::shared_ptr<LiveSearch>> all_;  // not yet joined
};

}  // namespace korvane

#endif  // KORVANE_SERVE_LIVE_SEARCHES_H_
