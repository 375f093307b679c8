#include "search/search_run.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <optional>
#include <set>
#include <utility>

#include "search/mirror_fetcher.h"
#include "torrent/row_key.h"
#include "web/web_address.h"

namespace korvane {
namespace {

// Requests of one page to a site that keeps asking to wait.
constexpr int kSiteTries = 3;

}  // namespace

std::string no_hits_message(std::string_view engine_label, std::string_view line_break) {
  std::string message(engine_label);
  message += "暂不可用，请稍后重试";
  message += line_break;
  message += "如无法解决请切换别的引擎搜索";
  return message;
}

SearchRun::SearchRun(SearchEngine engine, std::string keyword, SearchObserver& observer,
                     SearchOptions options, PageFetcher fetcher)
    : engine_(std::move(engine)),
      keyword_(std::move(keyword)),
      observer_(observer),
      options_(options),
      hosts_(std::make_shared<MirrorHosts>(engine_)),
      fetcher_(MirrorHosts::wrap(hosts_, std::move(fetcher))) {}

SearchRun::~SearchRun() {
  cancel();
  wait();
}

void SearchRun::start() {
  stop_watch_ = std::thread([this] { watch_for_stop(); });
  thread_ = std::thread([this] { run(); });
}

void SearchRun::stop() {
  std::lock_guard lock(stop_mutex_);
  keep_searching_ = false;
  stop_changed_.notify_all();
  site_pause_.end_waits();
}

void SearchRun::cancel() {
  std::lock_guard lock(stop_mutex_);
  cancelled_ = true;
  reading_stopped_ = true;
  keep_searching_ = false;
  stop_changed_.notify_all();
  site_pause_.end_waits();
}

void SearchRun::wait() {
  if (thread_.joinable()) thread_.join();
  if (stop_watch_.joinable()) {
    {
      std::lock_guard lock(stop_mutex_);
      ended_for_watch_ = true;
      stop_changed_.notify_all();
    }
    stop_watch_.join();
  }
}

void SearchRun::watch_for_stop() {
  std::unique_lock lock(stop_mutex_);
  stop_changed_.wait(lock, [this] { return !keep_searching_ || ended_for_watch_; });
  if (ended_for_watch_ || cancelled_) return;
  const auto over = [this] { return ended_for_watch_ || cancelled_.load(); };
  const std::chrono::milliseconds half = options_.stop_grace / 2;
  if (stop_changed_.wait_for(lock, half, over)) return;
  reading_stopped_ = true;
  if (stop_changed_.wait_for(lock, options_.stop_grace - half, over)) return;
  stop_escalated_ = true;
  cancelled_ = true;
  reading_stopped_ = true;
}

ResultTable SearchRun::rows() const {
  std::lock_guard lock(mutex_);
  return rows_;
}

ResultTable SearchRun::take_rows() {
  std::lock_guard lock(mutex_);
  return std::move(rows_);
}

EngineHealth SearchRun::health() const {
  std::lock_guard lock(mutex_);
  EngineHealth health;
  health.label = engine_.label;
  health.verdict = verdict_;
  health.pages_total = progress_.pages_total;
  health.pages_done = progress_.pages_done;
  health.pages_failed = progress_.pages_failed;
  health.pages_cut = progress_.pages_cut;
  health.rows = progress_.rows;
  if (started_ != std::chrono::steady_clock::time_point{}) {
    const auto end = ended_set_ ? ended_ : std::chrono::steady_clock::now();
    health.seconds = std::chrono::duration<double>(end - started_).count();
  }
  if (verdict_ == EngineVerdict::kUnreachable) health.reason = probe_reason_;
  if (verdict_ == EngineVerdict::kFailed) health.reason = failure_;
  health.site_waits = site_waits_;
  health.site_wait_seconds = site_wait_seconds_;
  health.via_host = hosts_->answered_mirror();
  return health;
}

std::string SearchRun::answered_host() const { return hosts_->answered(); }

EngineVerdict SearchRun::verdict(SearchOutcome outcome) const {
  // The search could not read its pages at all, whatever the first one gave.
  if (!failure_.empty()) return EngineVerdict::kFailed;
  // A page the search meant to read was left unread by a stop.
  if (stopped_early_) return EngineVerdict::kStopped;
  // Rows came: a first page that broke off after its count still led to them.
  if (progress_.rows > 0) return EngineVerdict::kWorks;
  if (probe_failed_) return EngineVerdict::kUnreachable;
  if (outcome == SearchOutcome::kNoHits) {
    return probe_count_.found ? EngineVerdict::kNoHits : EngineVerdict::kLayoutChanged;
  }
  // A count, but no page gave a row: the pages no longer fit, or none came.
  const bool some_page_came = progress_.pages_done > progress_.pages_failed;
  return some_page_came ? EngineVerdict::kLayoutChanged : EngineVerdict::kUnreachable;
}

SearchProgress SearchRun::progress() const {
  std::lock_guard lock(mutex_);
  return progress_;
}

void SearchRun::run() {
  {
    std::lock_guard lock(mutex_);
    started_ = std::chrono::steady_clock::now();
  }
  const std::string first_url = first_page_address(engine_, keyword_);
  std::optional<PageFetch> asked = fetch_page(first_url, options_.probe_timeout_seconds);
  if (!asked) {
    {
      std::lock_guard lock(mutex_);
      stopped_early_ = true;
    }
    return finish(cancelled_ ? SearchOutcome::kCancelled : SearchOutcome::kFinished, "");
  }
  PageFetch& probe = *asked;
  FirstPage first =
      read_probe_page(engine_, keyword_, std::move(probe.text), probe.known, page_budget());
  // The result pages may need these bytes; the probe's rows are small.
  probe.hold.reset();
  const HitCount& count = first.count;
  {
    std::lock_guard lock(mutex_);
    probe_failed_ = probe.failed;
    probe_count_ = count;
    probe_reason_ = probe.reason;
  }
  const int hit_count = count.number;
  if (hit_count <= 0) {
    // A site often prints no count over a single page of results: its rows
    // are the whole result, unless the page links to the next one.
    // A first page that broke off keeps the rows that came before the break.
    ResultTable& rows = first.page.rows;
    if (rows.empty()) return finish(SearchOutcome::kNoHits, probe.failed ? probe.status : "");
    {
      std::lock_guard lock(mutex_);
      progress_.pages_total = 1;
      observer_.on_progress(progress_);
    }
    add_page_rows(1, std::move(rows), probe.failed, first.page.cut);
    if (!probe.failed) follow_next_links(first_url, std::move(first.page.next_link));
    return finish(cancelled_ ? SearchOutcome::kCancelled : SearchOutcome::kFinished, "");
  }

  const int pages_wanted = pages_for_hits(engine_, hit_count);
  const int pages = std::min(pages_wanted, options_.max_pages);
  {
    std::lock_guard lock(mutex_);
    if (pages < pages_wanted) observer_.on_page_cap(pages_wanted, pages);
    progress_.pages_total = pages;
    observer_.on_progress(progress_);
  }
  // The probe's answer is page 1: its rows are read from it rather than
  // fetched again, unless it broke off after its count.
  int first_fetched = 1;
  if (!probe.failed) {
    first_fetched = 2;
    add_page_rows(1, std::move(first.page.rows), false, first.page.cut);
  }
  const int tasks = pages - first_fetched + 1;
  if (tasks > 0) {
    if (pool_.start(
            options_.threads, tasks,
            [this, first_fetched](int n) { fetch_result_page(n + first_fetched - 1); },
            pool_number_)) {
      wait_for_pages();
    } else {
      // Workers that did start leave now, before the search ends: none
      // reports a page after it.
      pool_.stop(pool_number_);
      pool_.wait_idle(pool_number_);
      std::lock_guard lock(mutex_);
      failure_ = "无法启动搜索线程";
    }
  }
  finish(cancelled_ ? SearchOutcome::kCancelled : SearchOutcome::kFinished, "");
}

void SearchRun::follow_next_links(std::string url, std::string link) {
  if (engine_.next_pattern < 0) return;
  const int cap =
      options_.max_linked_pages > 0 ? options_.max_linked_pages : engine_.max_linked_pages;
  // Links lead to pages of the site only (any of its hosts), each once.
  std::set<std::string> origins = {address_origin(url)};
  for (const std::string& host : hosts_->hosts()) {
    origins.insert(address_origin(engine_.scheme + "://" + host + "/"));
  }
  std::set<std::string> fetched = {url};
  for (int n = 2; n <= cap; ++n) {
    std::string next = resolve_link(url, link);
    if (next.empty() || !origins.contains(address_origin(next)) || !fetched.insert(next).second) {
      return;
    }
    {
      std::lock_guard lock(mutex_);
      progress_.pages_total = n;
      observer_.on_progress(progress_);
    }
    std::optional<PageFetch> page;
    if (keep_searching_) page = fetch_page(next, options_.page_timeout_seconds);
    if (!page) return skip_page(n);
    ResultPage read = read_result_page(engine_, std::move(page->text), page->known, page_budget());
    link = std::move(read.next_link);
    url = std::move(next);
    if (add_page_rows(n, std::move(read.rows), page->failed, read.cut) == 0) return;
  }
}

void SearchRun::wait_for_pages() {
  using std::chrono::milliseconds;
  while (!pool_.wait_idle_for(pool_number_, milliseconds(50))) {
    if (cancelled_) {
      pool_.stop(pool_number_);
      pool_.wait_idle(pool_number_);
      return;
    }
  }
}

void SearchRun::fetch_result_page(int n) {
  std::optional<PageFetch> page;
  if (keep_searching_) {
    page = fetch_page(page_address(engine_, keyword_, n), options_.page_timeout_seconds);
  }
  if (!page) return skip_page(n);
  ResultPage read = read_result_page(engine_, std::move(page->text), page->known, page_budget());
  add_page_rows(n, std::move(read.rows), page->failed, read.cut);
}

std::optional<PageFetch> SearchRun::fetch_page(const std::string& url, int timeout_seconds) {
  std::optional<PageFetch> page = fetch_politely({.url = url,
                                                  .timeout_seconds = timeout_seconds,
                                                  .charset = engine_.charset,
                                                  .max_bytes = options_.max_page_bytes,
                                                  .bytes = options_.page_bytes});
  // An aborted request says nothing of the site; nor does a wait for the
  // site that a stop ended.
  if (page && (cancelled_ || (!keep_searching_ && page->retry_after_seconds >= 0))) return {};
  return page;
}

void SearchRun::skip_page(int n) {
  std::lock_guard lock(mutex_);
  stopped_early_ = true;
  observer_.on_page_done(n);
  observer_.on_progress(progress_);
}

std::optional<PageFetch> SearchRun::fetch_politely(const PageRequest& request) {
  std::optional<PageFetch> page;
  for (int tries = 1; site_pause_.wait_turn(); ++tries) {
    page = fetcher_(request, cancelled_);
    const int seconds = page->retry_after_seconds;
    if (seconds < 0 || !keep_searching_) break;
    const std::string where = page->host.empty() ? "" : "：" + page->host;
    if (seconds > options_.max_site_wait_seconds) {
      page->reason = "站点要求 " + std::to_string(seconds) + " 秒后再试" + where;
      break;
    }
    if (tries == kSiteTries) {
      page->reason = "站点多次要求稍后再试" + where;
      break;
    }
    {
      std::lock_guard lock(mutex_);
      site_waits_ += 1;
      site_wait_seconds_ += seconds;
    }
    site_pause_.pause_until(SitePause::Clock::now() + std::chrono::seconds(seconds));
  }
  return page;
}

int SearchRun::add_page_rows(int n, ResultTable rows, bool failed, bool cut) {
  std::lock_guard lock(mutex_);
  int fresh = 0;
  for (const ResultRow& row : rows) fresh += first_of_its_key(row_keys_, row) ? 1 : 0;
  progress_.rows += fresh;
  progress_.pages_done += 1;
  progress_.pages_failed += failed ? 1 : 0;
  // A page whose reading the user's stop broke off is no fault of the
  // engine's patterns: it is not counted as cut.
  progress_.pages_cut += cut && !reading_stopped_ ? 1 : 0;
  if (!rows.empty()) observer_.on_rows(n, rows);
  observer_.on_page_done(n);
  if (options_.keep_rows) {
    row_pages_.insert(row_pages_.end(), rows.size(), n);
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
  }
  observer_.on_progress(progress_);
  return fresh;
}

void SearchRun::finish(SearchOutcome outcome, const std::string& probe_status) {
  // A stop whose grace ran out ends the search as any stop does.
  if (outcome == SearchOutcome::kCancelled && stop_escalated_) outcome = SearchOutcome::kFinished;
  {
    std::lock_guard lock(stop_mutex_);
    ended_for_watch_ = true;
    stop_changed_.notify_all();
  }
  std::lock_guard lock(mutex_);
  // Page order, each page's rows in their own order, then the first of each
  // repeat kept: the same sites give the same rows in the same order.
  std::vector<size_t> order(rows_.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [this](size_t a, size_t b) { return row_pages_[a] < row_pages_[b]; });
  ResultTable ordered;
  ordered.reserve(rows_.size());
  for (size_t i : order) ordered.push_back(std::move(rows_[i]));
  rows_ = std::move(ordered);
  row_pages_.clear();
  row_keys_.clear();
  remove_repeated_rows(rows_);
  ended_ = std::chrono::steady_clock::now();
  ended_set_ = true;
  verdict_ = verdict(outcome);
  observer_.on_finished(outcome, probe_status);
}

}  // namespace korvane
