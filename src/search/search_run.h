// One search for (engine, keyword), run on a thread of its own: the probe of
// the first page, the result pages on a pool of worker threads, and the
// removal of repeated magnet links at the end. It reports to its owner
// through a SearchObserver and holds no widget.
#ifndef KORVANE_SEARCH_SEARCH_RUN_H_
#define KORVANE_SEARCH_SEARCH_RUN_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "engine/search_engine.h"
#include "pool/task_pool.h"
#include "search/engine_health.h"
#include "search/page_fetcher.h"
#include "search/page_memory.h"
#include "search/site_pause.h"
#include "torrent/result_row.h"

namespace korvane {

class MirrorHosts;

struct SearchOptions {
  int threads = 5;
  int probe_timeout_seconds = 10;
  int page_timeout_seconds = 30;
  // A hit count that needs more pages than this fetches only this many.
  int max_pages = 1000;
  // An engine that finds its pages by their next links reads at most this
  // many; 0 for the engine's own cap (SearchEngine::max_linked_pages).
  int max_linked_pages = 0;
  // After stop(), requests in flight get this long to finish and add their
  // rows; then they are aborted, so a stop ends the search soon whatever the
  // sites do.
  std::chrono::milliseconds stop_grace{2000};
  // A result page's body may be this large at most (a larger one counts as a
  // broken read): result pages are tens of kilobytes.
  std::size_t max_page_bytes = kDefaultPageBytes;
  // Not owned: the budget the pages' bodies share with the other searches
  // (each holds its bytes until its rows are kept); nullptr for none.
  ByteBudget* page_bytes = &shared_page_bytes();
  // How long reading one page (its cleaning and its patterns) may take; zero
  // for page_read_time of its size. A page that takes longer keeps the rows
  // read so far and counts as cut (SearchProgress::pages_cut). A cancel, or a
  // stop once half its grace has passed, ends a page's reading too.
  std::chrono::milliseconds page_read_time{0};
  // A site that answers 429 or 503 with Retry-After gets no request from
  // this search for that long, then the page is asked for again (three
  // requests at most); a longer wait fails the page instead.
  int max_site_wait_seconds = 60;
  // Whether the search keeps its rows for rows() and take_rows(); a caller
  // that takes each page's rows from on_rows (the window's list) turns it
  // off, so that the rows are held once.
  bool keep_rows = true;
};

struct SearchProgress {
  // Pages the search fetches; 0 while probing. While next links are
  // followed, the pages so far and the one being fetched.
  int pages_total = 0;
  // Pages read, with or without rows, or failed; a page that a stop left
  // unread (never asked for, or its request aborted) is neither.
  int pages_done = 0;
  int pages_failed = 0;  // pages whose request failed
  // Pages read on which a pattern hit its match limit or the reading ran out
  // of time (ResultPage::cut): some of their rows may be missing.
  int pages_cut = 0;
  int rows = 0;  // rows received so far, without repeats
};

enum class SearchOutcome {
  kFinished,   // ran to its end (also after stop())
  kNoHits,     // the first page gave no rows: no hits, unreachable or unreadable
  kCancelled,  // cancel() ended it early
};

// Called on the search's threads (the search thread and the pool workers),
// one call at a time (calls never overlap), so progress never goes back.
// Implementations must return quickly and must not call into the SearchRun.
class SearchObserver {
 public:
  virtual ~SearchObserver() = default;
  // The rows of one page, in page order; one call per page that had rows.
  virtual void on_rows(int page, const ResultTable& rows) = 0;
  // Page `page` is done, read or left unread by a stop (after its on_rows):
  // each page at most once, in any order; a cancelled search leaves some
  // pages out.
  virtual void on_page_done(int page) { (void)page; }
  virtual void on_progress(const SearchProgress& progress) = 0;
  // The hit count needed `pages_wanted` pages; only `pages_fetched` are fetched.
  virtual void on_page_cap(int pages_wanted, int pages_fetched) = 0;
  // Last call of a search. On kNoHits, `probe_status` holds the first page's
  // request status ("" when the page came but held no count); health() says
  // what happened.
  virtual void on_finished(SearchOutcome outcome, const std::string& probe_status) = 0;
};

// The message for a search that found nothing (SearchOutcome::kNoHits): the
// engine's label, "暂不可用，请稍后重试", `line_break`, then
// "如无法解决请切换别的引擎搜索".
std::string no_hits_message(std::string_view engine_label, std::string_view line_break);

class SearchRun {
 public:
  // `observer` must outlive this object.
  SearchRun(SearchEngine engine, std::string keyword, SearchObserver& observer,
            SearchOptions options = {}, PageFetcher fetcher = web_page_fetcher());
  // Cancels a search still running and joins all its threads.
  ~SearchRun();
  SearchRun(const SearchRun&) = delete;
  SearchRun& operator=(const SearchRun&) = delete;

  // Starts the search thread. Call once.
  void start();
  // Page tasks not yet begun do nothing; requests in flight get
  // SearchOptions::stop_grace to finish, then are aborted. The search then
  // ends as kFinished with the rows it has.
  void stop();
  // stop() and abort the requests in flight at once; the search ends soon as
  // kCancelled.
  void cancel();
  // Blocks until the search thread has ended (after on_finished).
  void wait();

  const SearchEngine& engine() const { return engine_; }
  const std::string& keyword() const { return keyword_; }
  // The rows so far in arrival order; after the end, in page order (page 1's
  // rows first, each page's in its own order) without repeats (row_key),
  // the first of each kept. None when SearchOptions::keep_rows is off.
  ResultTable rows() const;
  // The same rows moved out, leaving none: for the one reader of a search
  // that has ended.
  ResultTable take_rows();
  SearchProgress progress() const;
  // How the engine fares: while the search runs, and its verdict after.
  EngineHealth health() const;
  // The host the first page came from (the engine's host or a mirror); "".
  std::string answered_host() const;

 private:
  void run();
  // The pool's task: page n of the search.
  void fetch_result_page(int n);
  // From the first page at `url`, whose next link is `link`: the linked
  // pages, one after the other, until a page links to no new page of the
  // site, gives no new row, or the cap is reached.
  void follow_next_links(std::string url, std::string link);
  // Counts page n as done (failed, or `cut` by a pattern's match limit) and
  // hands its rows to the observer. Returns the number of rows no page
  // before had given.
  int add_page_rows(int n, ResultTable rows, bool failed, bool cut = false);
  // Page n is done without being read: a stop left it unread.
  void skip_page(int n);
  // fetcher_ that keeps to the pauses the site asks for: waits for the
  // site's pause, and after a 429 or 503 with Retry-After sets it for every
  // thread and asks again, within SearchOptions::max_site_wait_seconds. A
  // stop ends the wait: the answer so far, or nothing before a first request.
  std::optional<PageFetch> fetch_politely(const PageRequest& request);
  // Page `url` (fetch_politely), or nothing when a stop or a cancel ended its
  // request or the wait for it: then it is no answer of the site.
  std::optional<PageFetch> fetch_page(const std::string& url, int timeout_seconds);
  // What reading one page may spend.
  PageBudget page_budget() const { return {options_.page_read_time, &reading_stopped_}; }
  // Waits for the pool's run; stops it early once the search is cancelled.
  void wait_for_pages();
  void finish(SearchOutcome outcome, const std::string& probe_status);
  // The verdict at the end, from the probe and the pages; under mutex_.
  EngineVerdict verdict(SearchOutcome outcome) const;

  const SearchEngine engine_;
  const std::string keyword_;
  SearchObserver& observer_;
  const SearchOptions options_;
  const std::shared_ptr<MirrorHosts> hosts_;  // tried in order by fetcher_
  const PageFetcher fetcher_;

  std::atomic<bool> keep_searching_{true};
  std::atomic<bool> cancelled_{false};
  // Ends the reading of pages: set by a cancel, and by a stop once half its
  // grace has passed (a reading is this program's own work, and keeps what
  // it read).
  std::atomic<bool> reading_stopped_{false};

  // Guards everything below and serialises the observer's calls.
  mutable std::mutex mutex_;
  ResultTable rows_;
  std::vector<int> row_pages_;  // the page of each of rows_
  std::unordered_set<std::string> row_keys_;
  SearchProgress progress_;
  // What the probe found.
  bool probe_failed_ = false;
  bool stopped_early_ = false;  // a stop left a page unread
  HitCount probe_count_;
  std::string probe_reason_;
  // Why the search itself failed, in the user's words ("无法启动搜索线程");
  // "" when it did not.
  std::string failure_;
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::time_point ended_{};
  bool ended_set_ = false;
  EngineVerdict verdict_ = EngineVerdict::kRunning;
  int site_waits_ = 0;         // pauses the site asked for and was given
  int site_wait_seconds_ = 0;  // their length, added up

  SitePause site_pause_;

  TaskPool pool_;
  int pool_number_ = 0;

  // Ends the readings once half a stop's grace has passed, and aborts the
  // requests in flight once all of it has.
  void watch_for_stop();
  std::mutex stop_mutex_;
  std::condition_variable stop_changed_;
  bool ended_for_watch_ = false;  // guarded by stop_mutex_
  std::atomic<bool> stop_escalated_{false};

  std::thread thread_;
  std::thread stop_watch_;
};

}  // namespace korvane

#endif  // KORVANE_SEARCH_SEARCH_RUN_H_
