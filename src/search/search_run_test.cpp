#include "search/search_run.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include "engine/engine_catalogue.h"
#include "engine/engine_definition.h"
#include "testing/local_http_server.h"
#include "testing/raw_http_server.h"
#include "testing/slow_pattern.h"
#include "testing/wait_for.h"
#include "web/text_encoding.h"

namespace korvane {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/engines/samples/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Engine 1's fixture page (GBK, 3 rows, "找到 25 条结果") with the hashes of
// page `n` made unique to that page unless `same_rows`.
std::string engine1_page(int n, bool same_rows) {
  std::string page = fixture("engine1_page.html");
  if (same_rows) return page;
  const std::string from = "0000000000000000";
  const std::string to = "00000000000000" + std::string(n < 10 ? "0" : "") + std::to_string(n);
  for (size_t at; (at = page.find("/info/" + from)) != std::string::npos;) {
    page.replace(at + 6, from.size(), to);
  }
  return page;
}

// A loopback site that answers engine 1's layout and records every request.
class FixtureSite {
 public:
  explicit FixtureSite(std::function<void(int page, httplib::Response&)> answer)
      : answer_(std::move(answer)),
        server_(std::make_unique<test_servers::LocalHttpServer>([this](httplib::Server& server) {
          server.Get(R"(/list/(.*)-s1d-(\d+)\.html)",
                     [this](const httplib::Request& req, httplib::Response& res) {
                       {
                         std::lock_guard lock(mutex_);
                         paths_.push_back(req.target);
                       }
                       answer_(std::stoi(req.matches[2]), res);
                     });
        })) {}
  ~FixtureSite() {
    release();
    server_.reset();
  }

  SearchEngine engine() const {
    SearchEngine e = builtin_engines()[0];
    e.host = server_->host();
    return e;
  }
  std::vector<std::string> paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
  }
  // Blocks a handler until release().
  void hold() {
    std::unique_lock lock(mutex_);
    held_cv_.wait(lock, [this] { return released_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    held_cv_.notify_all();
  }

 private:
  std::function<void(int, httplib::Response&)> answer_;
  mutable std::mutex mutex_;
  std::condition_variable held_cv_;
  bool released_ = false;
  std::vector<std::string> paths_;
  std::unique_ptr<test_servers::LocalHttpServer> server_;
};

void serve_gbk(httplib::Response& res, const std::string& page) {
  res.set_content(page, "text/html; charset=gbk");
}

class Recorder : public SearchObserver {
 public:
  void on_rows(int page, const ResultTable& rows) override {
    std::lock_guard lock(mutex_);
    pages_with_rows.insert(page);
    rows_received += static_cast<int>(rows.size());
  }
  void on_progress(const SearchProgress& p) override {
    std::lock_guard lock(mutex_);
    if (p.pages_done < last.pages_done || p.rows < last.rows) progress_went_back = true;
    last = p;
  }
  void on_page_cap(int wanted, int fetched) override { cap = {wanted, fetched}; }
  void on_finished(SearchOutcome o, const std::string& status) override {
    std::lock_guard lock(mutex_);
    ++finished;
    outcome = o;
    probe_status = status;
  }

  std::mutex mutex_;
  std::set<int> pages_with_rows;
  int rows_received = 0;
  SearchProgress last;
  bool progress_went_back = false;
  std::pair<int, int> cap{0, 0};
  int finished = 0;
  SearchOutcome outcome = SearchOutcome::kFinished;
  std::string probe_status;
};

std::set<std::string> magnets(const ResultTable& rows) {
  std::set<std::string> out;
  for (const ResultRow& row : rows) out.insert(row.magnet);
  return out;
}

TEST(SearchRun, FetchesEveryPageAndRemovesRepeatedLinks) {
  FixtureSite site([](int n, httplib::Response& res) { serve_gbk(res, engine1_page(n, true)); });
  Recorder recorder;
  SearchRun run(site.engine(), "ubuntu", recorder);
  run.start();
  run.wait();

  EXPECT_EQ(recorder.finished, 1);
  EXPECT_EQ(recorder.outcome, SearchOutcome::kFinished);
  // 25 hits: the probe, which is page 1, then pages 2 and 3; every page
  // repeats the same rows.
  EXPECT_EQ(site.paths().size(), 3u);
  EXPECT_EQ(recorder.pages_with_rows, (std::set<int>{1, 2, 3}));
  EXPECT_EQ(recorder.rows_received, 9);
  EXPECT_EQ(recorder.last.pages_done, 3);
  EXPECT_EQ(recorder.last.pages_total, 3);
  EXPECT_FALSE(recorder.progress_went_back);
  ResultTable rows = run.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "Ubuntu 22.04 Desktop 光盘");
}

// Large pages take their bodies' bytes from a shared budget: six or seven
// pages of 3 MiB are read by five workers within a budget of 2 MiB, every page
// whole, never more held at once than the budget and one page beside it,
// and nothing held once the search has ended.
TEST(SearchRun, LargePagesShareTheBudgetOfTheirBodies) {
  const std::size_t kPadding = std::size_t{3} << 20;
  FixtureSite site([&](int n, httplib::Response& res) {
    std::string page = engine1_page(n, false);
    page.replace(page.find("25 "), 2, "60");
    serve_gbk(res, page + "<!--" + std::string(kPadding, 'p') + "-->");
  });
  ByteBudget budget(std::size_t{2} << 20);
  SearchOptions options;
  options.page_bytes = &budget;
  Recorder recorder;
  SearchRun run(site.engine(), "ubuntu", recorder, options);
  run.start();
  run.wait();
  EXPECT_GE(recorder.last.pages_total, 6);
  EXPECT_EQ(recorder.last.pages_done, recorder.last.pages_total);
  EXPECT_EQ(recorder.last.pages_failed, 0);
  EXPECT_EQ(recorder.rows_received, 3 * recorder.last.pages_done);
  const std::size_t largest_hold = kPadding + ByteBudget::kStep;
  EXPECT_GE(budget.most_held(), kPadding);
  EXPECT_LE(budget.most_held(), budget.total() + largest_hold);
  EXPECT_EQ(budget.held(), 0u);
}

TEST(SearchRun, AFailedPageLosesOnlyItsOwnRows) {
  FixtureSite site([](int n, httplib::Response& res) {
    if (n == 2) {
      res.status = 500;
      return serve_gbk(res, "<html>oops</html>");
    }
    serve_gbk(res, engine1_page(n, false));
  });
  Recorder recorder;
  SearchRun run(site.engine(), "ubuntu", recorder);
  run.start();
  run.wait();
  EXPECT_EQ(recorder.outcome, SearchOutcome::kFinished);
  EXPECT_EQ(run.rows().size(), 6u);
  EXPECT_EQ(recorder.pages_with_rows, (std::set<int>{1, 3}));
  EXPECT_EQ(recorder.last.pages_failed, 1);
  EXPECT_EQ(recorder.last.pages_done, 3);
}

// The page fetcher as a seam: pages from memory, no server.
PageFetcher pages_from(std::map<std::string, PageFetch> pages) {
  return [pages = std::move(pages)](const PageRequest& request, const std::atomic<bool>&) {
    auto it = pages.find(request.url);
    return it == pages.end() ? PageFetch{"", true, "404 Not Found", "站点返回错误 404 Not Found"}
                             : it->second;
  };
}

// A first page without a count is one page of results when it has rows;
// only a page with neither is "no hits".
TEST(SearchRun, AFirstPageWithRowsButNoCountIsTheWholeResult) {
  const SearchEngine engine = builtin_engines()[0];
  std::string page = decode_page(engine1_page(1, false));
  page.replace(page.find("共找到"), std::string("共找到").size(), "共有");
  ASSERT_EQ(read_hit_count(engine, "ubuntu", page), 0);
  Recorder recorder;
  SearchRun run(engine, "ubuntu", recorder, {},
                pages_from({{first_page_address(engine, "ubuntu"), {page, false, "200 OK", ""}}}));
  run.start();
  run.wait();
  EXPECT_EQ(recorder.outcome, SearchOutcome::kFinished);
  EXPECT_EQ(recorder.pages_with_rows, (std::set<int>{1}));
  EXPECT_EQ(recorder.last.pages_total, 1);
  EXPECT_EQ(recorder.last.pages_done, 1);
  EXPECT_EQ(run.rows().size(), 3u);

  Recorder nothing;
  SearchRun empty(
      engine, "ubuntu", nothing, {},
      pages_from({{first_page_address(engine, "ubuntu"), {"<html></html>", false, "", ""}}}));
  empty.start();
  empty.wait();
  EXPECT_EQ(nothing.outcome, SearchOutcome::kNoHits);
  EXPECT_TRUE(nothing.pages_with_rows.empty());
}

struct HealthCase {
  const char* what;
  PageFetch probe;  // the first page
  PageFetch page;   // every result page
  SearchOutcome outcome;
  EngineVerdict verdict;
  const char* reason;
};

// The verdict says what happened: rows, no hits, no site, or pages that no
// longer fit.
TEST(SearchRun, HealthTellsHowTheEngineFared) {
  const SearchEngine engine = builtin_engines()[0];
  const std::string good = decode_page(engine1_page(1, false));
  std::string no_rows = good;  // the count stays, the rows go
  for (size_t at; (at = no_rows.find("<a title")) != std::string::npos;) no_rows.erase(at, 2);
  const HealthCase cases[] = {
      {"works",
       {good, false, "200 OK", ""},
       {good, false, "200 OK", ""},
       SearchOutcome::kFinished,
       EngineVerdict::kWorks,
       ""},
      {"no hits",
       {"<div>抱歉，没有相关的结果。</div>", false, "200 OK", ""},
       {},
       SearchOutcome::kNoHits,
       EngineVerdict::kNoHits,
       ""},
      {"unreachable",
       {"", true, "703", "连接被拒绝或主机不可达"},
       {},
       SearchOutcome::kNoHits,
       EngineVerdict::kUnreachable,
       "连接被拒绝或主机不可达"},
      {"a page of another layout",
       {"<html>新版页面</html>", false, "200 OK", ""},
       {},
       SearchOutcome::kNoHits,
       EngineVerdict::kLayoutChanged,
       ""},
      {"a count but rows no longer read",
       {no_rows, false, "200 OK", ""},
       {no_rows, false, "200 OK", ""},
       SearchOutcome::kFinished,
       EngineVerdict::kLayoutChanged,
       ""},
      // The first page came and could not be read; the others did not come.
      {"a count, no rows read, every later page failed",
       {no_rows, false, "200 OK", ""},
       {"", true, "503", "站点返回错误 503"},
       SearchOutcome::kFinished,
       EngineVerdict::kLayoutChanged,
       ""},
      {"a count on a first page that broke off, every later page failed",
       {no_rows, true, "713", "读取中断"},
       {"", true, "503", "站点返回错误 503"},
       SearchOutcome::kFinished,
       EngineVerdict::kUnreachable,
       "读取中断"},
  };
  for (const HealthCase& c : cases) {
    Recorder recorder;
    std::atomic<bool> probed{false};
    // The first request is the probe, every later one a result page.
    SearchRun run(engine, "ubuntu", recorder, {},
                  [&](const PageRequest&, const std::atomic<bool>&) {
                    return probed.exchange(true) ? c.page : c.probe;
                  });
    EXPECT_EQ(run.health().verdict, EngineVerdict::kRunning) << c.what;
    run.start();
    run.wait();
    EXPECT_EQ(recorder.outcome, c.outcome) << c.what;
    const EngineHealth health = run.health();
    EXPECT_EQ(health.verdict, c.verdict) << c.what;
    EXPECT_EQ(health.reason, c.reason) << c.what;
    EXPECT_EQ(health.label, "引擎1");
    EXPECT_EQ(health.rows, recorder.last.rows) << c.what;
  }
}

// A pool that cannot start its workers (here: none asked for) ends the search
// with a failure that its health names, not as a search that ran its pages.
TEST(SearchRun, APoolThatCannotStartFailsTheSearch) {
  const SearchEngine engine = builtin_engines()[0];
  SearchOptions options;
  options.threads = 0;
  Recorder recorder;
  std::atomic<int> requests{0};
  SearchRun run(engine, "ubuntu", recorder, options,
                [&](const PageRequest& request, const std::atomic<bool>&) {
                  ++requests;
                  const int n = std::stoi(request.url.substr(request.url.rfind('-') + 1));
                  return PageFetch{decode_page(engine1_page(n, false)), false, "200 OK", ""};
                });
  run.start();
  run.wait();
  EXPECT_EQ(recorder.finished, 1);
  EXPECT_EQ(requests, 1);  // the first page only
  EXPECT_EQ(recorder.pages_with_rows, (std::set<int>{1}));
  const EngineHealth health = run.health();
  EXPECT_EQ(health.verdict, EngineVerdict::kFailed);
  EXPECT_EQ(health.reason, "无法启动搜索线程");
  EXPECT_EQ(health_summary(health).rfind("引擎1 搜索失败（无法启动搜索线程）", 0), 0u)
      << health_summary(health);
  EXPECT_NE(health_table({health}).find("搜索失败（无法启动搜索线程）"), std::string::npos)
      << health_table({health});
}

// Pages on which a pattern hit its match limit are counted, and the health
// says that some rows could not be read.
TEST(SearchRun, PagesCutByAMatchLimitAreCounted) {
  SearchEngine engine;
  const Status defined = parse_engine_definition(
      R"js({"label": "试", "host": "site.example", "page_path": "/s/{keyword}/{page}",
            "count": {"pattern": "total"},
            "patterns": {"name": "<n>((a+)+[bc])", "size": "<s>(.*?)</s>",
                         "hash": "<h>(.*?)</h>", "total": "共 (\\d+) 条"},
            "fields": {"name": {"pattern": "name", "group": 1},
                       "size": {"pattern": "size", "group": 1},
                       "hash": {"pattern": "hash", "group": 1}}})js",
      "test.json", engine);
  ASSERT_TRUE(defined) << defined.message();
  // Three pages of hits; the second and third stop the name's pattern at its
  // limit after their first row.
  auto page = [](int n, bool cut) {
    std::string text =
        "共 25 条 <n>aab</n><s>1 GB</s><h>" + std::string(39, '0') + std::to_string(n) + "</h>";
    if (cut) text += "<n>" + std::string(40, 'a') + " ";
    return PageFetch{text, false, "200 OK", ""};
  };
  Recorder recorder;
  SearchRun run(engine, "x", recorder, {},
                pages_from({{first_page_address(engine, "x"), page(1, false)},
                            {page_address(engine, "x", 2), page(2, true)},
                            {page_address(engine, "x", 3), page(3, true)}}));
  run.start();
  run.wait();
  const EngineHealth health = run.health();
  EXPECT_EQ(health.pages_done, 3);
  EXPECT_EQ(health.rows, 3);
  EXPECT_EQ(health.pages_cut, 2);
  EXPECT_EQ(health.verdict, EngineVerdict::kWorks);
  EXPECT_EQ(health_summary(health), "试 3/3页，部分结果未能读出");
  EXPECT_NE(health_table({health}).find("可用，2页部分结果未能读出\t"), std::string::npos)
      << health_table({health});
}

// The engine of slow_pattern.h on `host`, and its pages: page 2 holds a few
// thousand slow rows (about half a minute of matching).
SearchEngine slow_pattern_engine(const std::string& host) {
  SearchEngine engine;
  const Status defined = parse_engine_definition(test_servers::slow_pattern_definition("慢", host),
                                                 "slow.json", engine);
  EXPECT_TRUE(defined) << defined.message();
  return engine;
}

std::string slow_pattern_page(int n) { return test_servers::slow_pattern_site_page(n, 4000); }

// A page whose patterns run out of the page's time keeps the rows read before
// that point, and the health counts it with the pages cut by a match limit.
TEST(SearchRun, APageOutOfTimeKeepsItsFirstRowsAndIsCut) {
  const SearchEngine engine = slow_pattern_engine("site.example");
  std::map<std::string, PageFetch> pages;
  for (int n = 1; n <= 3; ++n) {
    pages[page_address(engine, "x", n)] = PageFetch{slow_pattern_page(n), false, "200 OK", ""};
  }
  SearchOptions options;
  options.page_read_time = std::chrono::milliseconds(300);
  Recorder recorder;
  SearchRun run(engine, "x", recorder, options, pages_from(pages));
  run.start();
  run.wait();
  const EngineHealth health = run.health();
  EXPECT_EQ(health.pages_done, 3);
  EXPECT_EQ(health.pages_cut, 1);
  EXPECT_GE(health.rows, 6);
  EXPECT_LT(health.rows, 4006);
  EXPECT_EQ(recorder.pages_with_rows, (std::set<int>{1, 2, 3}));
  EXPECT_EQ(health_summary(health), "慢 3/3页，部分结果未能读出");
}

// A cancel, or a stop once its grace has passed, ends a page's reading in the
// middle: a slow page cannot hold the search, whatever time the page has, and
// the rows of the pages read before stay.
TEST(SearchRun, CancelOrStopEndsTheReadingOfASlowPage) {
  using Clock = std::chrono::steady_clock;
  test_servers::LocalHttpServer server([&](httplib::Server& s) {
    s.Get(R"(/s/x/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
      res.set_content(slow_pattern_page(std::stoi(req.matches[1])), "text/html; charset=utf-8");
    });
  });
  for (const bool cancel : {true, false}) {
    // Set when page 2 has come whole and the run goes on to read it.
    std::atomic<bool> slow_fetched{false};
    const PageFetcher web = web_page_fetcher();
    PageFetcher fetcher = [&](const PageRequest& request, const std::atomic<bool>& stop) {
      PageFetch fetch = web(request, stop);
      if (request.url.ends_with("/s/x/2") && !fetch.failed) slow_fetched = true;
      return fetch;
    };
    SearchOptions options;
    options.page_read_time = std::chrono::minutes(10);
    Recorder recorder;
    SearchRun run(slow_pattern_engine(server.host()), "x", recorder, options, fetcher);
    run.start();
    // Page 2 is being read (for about half a minute) once it has come, and
    // page 1's rows are in.
    ASSERT_TRUE(korvane::testing::wait_for([&] {
      std::lock_guard lock(recorder.mutex_);
      return slow_fetched && recorder.pages_with_rows.contains(1);
    }));
    const auto asked = Clock::now();
    cancel ? run.cancel() : run.stop();
    run.wait();
    // Not a speed goal: read whole, page 2 takes about half a minute; a stop
    // gives the page's reading half its grace (1 s) first.
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(2)) << cancel;
    EXPECT_EQ(recorder.finished, 1) << cancel;
    const std::set<std::string> links = magnets(run.rows());
    for (const char* first_page_hash : {"00002710", "00002711"}) {
      EXPECT_TRUE(links.contains(row_magnet(std::string(32, '0') + first_page_hash))) << cancel;
    }
    // The page broken off is the user's doing, not a pattern's limit.
    EXPECT_EQ(run.health().pages_cut, 0) << cancel;
  }
}

// However the pages arrive, the rows come out in page order, and repeats
// (the same hash in either case) are counted and kept once.
TEST(SearchRun, RowsComeOutInPageOrder) {
  const SearchEngine engine = builtin_engines()[0];
  SearchOptions options;
  options.threads = 3;
  Recorder recorder;
  auto prefix = [](int page) { return "0000000000000" + std::string("00") + std::to_string(page); };
  SearchRun run(engine, "ubuntu", recorder, options,
                [&](const PageRequest& request, const std::atomic<bool>&) {
                  const int n = std::stoi(request.url.substr(request.url.rfind('-') + 1));
                  // Later pages answer first.
                  std::this_thread::sleep_for(std::chrono::milliseconds(30 * (4 - n)));
                  std::string page = decode_page(engine1_page(n, false));
                  // Page 3 lists page 1's first torrent again, in upper case.
                  if (n == 3) {
                    const std::string tail = "00000000000000000def0000";
                    page.replace(page.find(prefix(3) + tail), 40,
                                 prefix(1) + "00000000000000000DEF0000");
                  }
                  return PageFetch{page, false, "200 OK", ""};
                });
  run.start();
  run.wait();
  const ResultTable rows = run.rows();
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(recorder.last.rows, 8);
  for (size_t i = 0; i < rows.size(); ++i) {
    const int page = i < 3 ? 1 : i < 6 ? 2 : 3;
    EXPECT_EQ(rows[i].magnet.substr(kMagnetPrefix.size(), 16), prefix(page)) << i;
  }
}

TEST(SearchRun, NoHitsAndUnreachableEngineEndAfterTheProbe) {
  FixtureSite site([](int, httplib::Response& res) { serve_gbk(res, "<html>没有结果</html>"); });
  Recorder recorder;
  SearchRun run(site.engine(), "ubuntu", recorder);
  run.start();
  run.wait();
  EXPECT_EQ(recorder.outcome, SearchOutcome::kNoHits);
  EXPECT_EQ(recorder.probe_status, "");
  EXPECT_EQ(site.paths().size(), 1u);

  SearchEngine closed = builtin_engines()[0];
  closed.host = "127.0.0.1:1";
  Recorder unreachable;
  SearchRun failing(closed, "ubuntu", unreachable);
  failing.start();
  failing.wait();
  EXPECT_EQ(unreachable.outcome, SearchOutcome::kNoHits);
  EXPECT_NE(unreachable.probe_status, "");
  EXPECT_TRUE(failing.rows().empty());
}

TEST(SearchRun, StopDuringTheProbeFetchesNoPages) {
  std::atomic<SearchRun*> current{nullptr};
  FixtureSite site([&](int, httplib::Response& res) {
    current.load()->stop();  // pressed while the first page is on its way
    serve_gbk(res, engine1_page(1, false));
  });
  Recorder recorder;
  SearchRun run(site.engine(), "ubuntu", recorder);
  current = &run;
  run.start();
  run.wait();
  EXPECT_EQ(recorder.outcome, SearchOutcome::kFinished);
  EXPECT_EQ(site.paths().size(), 1u);
  // The first page was read before the stop took effect: its rows stay.
  EXPECT_EQ(run.rows().size(), 3u);
  const EngineHealth health = run.health();
  EXPECT_EQ(health.verdict, EngineVerdict::kStopped);
  EXPECT_EQ(health_summary(health), "引擎1 已停止 1/3页");
}

// A stop gives requests in flight a grace to finish, then aborts them: a site
// that never answers cannot hold a stopped search; the rows found stay.
TEST(SearchRun, StopEndsTheSearchAfterAGraceWhateverTheSitesDo) {
  FixtureSite* site_ptr = nullptr;
  FixtureSite site([&](int n, httplib::Response& res) {
    if (n == 3) site_ptr->hold();  // page 3 never comes
    serve_gbk(res, engine1_page(n, false));
  });
  site_ptr = &site;
  Recorder recorder;
  SearchOptions options;
  options.stop_grace = std::chrono::milliseconds(200);
  SearchRun run(site.engine(), "ubuntu", recorder, options);
  run.start();
  while (true) {
    {
      std::lock_guard lock(recorder.mutex_);
      if (recorder.last.pages_done == 2) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.stop();
  run.wait();  // returns although page 3 is never answered
  EXPECT_EQ(recorder.outcome, SearchOutcome::kFinished);
  EXPECT_EQ(recorder.finished, 1);
  EXPECT_EQ(run.rows().size(), 6u);
  // Page 3's aborted request says nothing of the site: it is neither read
  // nor failed, and the health says the search was stopped.
  const EngineHealth health = run.health();
  EXPECT_EQ(health.verdict, EngineVerdict::kStopped);
  EXPECT_EQ(health.pages_failed, 0);
  EXPECT_EQ(health_summary(health), "引擎1 已停止 2/3页");
  EXPECT_EQ(health_table({health}).find("可用"), std::string::npos);
  site.release();
}

TEST(SearchRun, CancelAbortsRequestsInFlight) {
  FixtureSite* site_ptr = nullptr;
  FixtureSite site([&](int n, httplib::Response& res) {
    if (n > 1 || site_ptr->paths().size() > 1) site_ptr->hold();  // result pages stall
    serve_gbk(res, engine1_page(n, false));
  });
  site_ptr = &site;
  Recorder recorder;
  SearchRun run(site.engine(), "ubuntu", recorder);
  run.start();
  while (site.paths().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  run.cancel();
  run.wait();  // returns although the server never answers
  EXPECT_EQ(recorder.outcome, SearchOutcome::kCancelled);
  EXPECT_EQ(recorder.finished, 1);
  const EngineHealth health = run.health();
  EXPECT_EQ(health.verdict, EngineVerdict::kStopped);
  EXPECT_EQ(health.pages_failed, 0);  // aborted, not failed
  EXPECT_EQ(health.pages_done, 1);
}

TEST(SearchRun, AHitCountPastTheCapFetchesOnlyTheCap) {
  FixtureSite site([](int n, httplib::Response& res) { serve_gbk(res, engine1_page(n, false)); });
  Recorder recorder;
  SearchOptions options;
  options.max_pages = 2;
  SearchRun run(site.engine(), "ubuntu", recorder, options);
  run.start();
  run.wait();
  EXPECT_EQ(recorder.cap, (std::pair<int, int>{3, 2}));
  EXPECT_EQ(site.paths().size(), 2u);  // the probe (page 1) and page 2
  EXPECT_EQ(magnets(run.rows()).size(), 6u);
}

// Engine 1's page `n` with its count set to `hits`.
std::string engine1_page_of(int n, int hits) {
  std::string page = engine1_page(n, false);
  page.replace(page.find(" 25 "), 4, " " + std::to_string(hits) + " ");
  return page;
}

void ask_to_wait(httplib::Response& res, int status, const std::string& retry_after) {
  res.status = status;
  res.set_header("Retry-After", retry_after);
  serve_gbk(res, "<html>请稍后再试</html>");
}

// A site that answers 429 with Retry-After is left alone by every worker
// for that long, then asked again; the page's rows come and health says so.
TEST(SearchRun, ASiteAskingToWaitGetsNoRequestUntilThePauseEnds) {
  using Clock = std::chrono::steady_clock;
  std::mutex mutex;
  std::vector<std::pair<Clock::time_point, int>> requests;  // arrival, page
  Clock::time_point asked_at{};
  FixtureSite site([&](int n, httplib::Response& res) {
    {
      std::lock_guard lock(mutex);
      requests.emplace_back(Clock::now(), n);
      if (n == 2 && asked_at == Clock::time_point{}) {
        asked_at = Clock::now();
        return ask_to_wait(res, 429, "1");
      }
    }
    // Busy workers: without the pause they would ask for the rest within
    // 0.3 s.
    if (n > 1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    serve_gbk(res, engine1_page_of(n, 300));  // 31 pages
  });
  Recorder recorder;
  SearchRun run(site.engine(), "ubuntu", recorder, {.max_site_wait_seconds = 2});
  run.start();
  run.wait();

  EXPECT_EQ(recorder.outcome, SearchOutcome::kFinished);
  EXPECT_EQ(recorder.pages_with_rows.size(), 31u);
  EXPECT_TRUE(recorder.pages_with_rows.contains(2));
  EXPECT_EQ(recorder.last.pages_failed, 0);
  std::lock_guard lock(mutex);
  EXPECT_EQ(requests.size(), 32u);  // page 2 twice
  // Requests already on their way when the site answered may still arrive;
  // after that, none until the pause is over.
  const Clock::time_point in_flight_end = asked_at + std::chrono::milliseconds(150);
  const Clock::time_point pause_end = asked_at + std::chrono::seconds(1);
  for (const auto& [arrival, page] : requests) {
    EXPECT_TRUE(arrival < in_flight_end || arrival >= pause_end)
        << "page " << page << " asked for "
        << std::chrono::duration<double>(arrival - asked_at).count() << " s after the 429";
  }
  const EngineHealth health = run.health();
  EXPECT_EQ(health.verdict, EngineVerdict::kWorks);
  EXPECT_EQ(health.site_waits, 1);
  EXPECT_EQ(health.site_wait_seconds, 1);
  EXPECT_EQ(health_summary(health), "引擎1 31/31页，站点限速，等待 1 次");
  EXPECT_NE(health_table({health}).find("\n引擎1\t可用，站点限速，等待 1 次，共 1 秒\t31/31\t0\t"),
            std::string::npos)
      << health_table({health});
}

// A pause past SearchOptions::max_site_wait_seconds, or a site that keeps
// asking, fails the page at once with the reason; other error answers are
// not asked again.
TEST(SearchRun, ASiteAskingTooLongOrTooOftenFailsThePage) {
  struct Case {
    int status;
    const char* retry_after;
    const char* reason;
    size_t requests;
    int site_waits;
  };
  const Case cases[] = {
      {429, "120", "站点要求 120 秒后再试", 1, 0},
      {503, "0", "站点多次要求稍后再试", 3, 2},
      {500, "1", "站点返回错误 500 Internal Server Error", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    FixtureSite site(
        [&](int, httplib::Response& res) { ask_to_wait(res, c.status, c.retry_after); });
    Recorder recorder;
    SearchRun run(site.engine(), "ubuntu", recorder, {.max_site_wait_seconds = 2});
    run.start();
    run.wait();
    EXPECT_EQ(recorder.outcome, SearchOutcome::kNoHits);
    const EngineHealth health = run.health();
    EXPECT_EQ(health.verdict, EngineVerdict::kUnreachable);
    EXPECT_EQ(health.reason, c.reason + ("：" + site.engine().host));
    EXPECT_EQ(site.paths().size(), c.requests);
    EXPECT_EQ(health.site_waits, c.site_waits);
    EXPECT_LT(health.seconds, 2.0);  // not the bound, let alone the site's wish
  }
}

// Threads waiting for a site's pause end at once on cancel() or stop(), and
// send nothing more.
TEST(SearchRun, CancelOrStopEndsAPauseAtOnce) {
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancel" : "stop");
    FixtureSite site([](int n, httplib::Response& res) {
      if (n > 1) return ask_to_wait(res, 429, "30");
      serve_gbk(res, engine1_page_of(n, 150));
    });
    Recorder recorder;
    SearchRun run(site.engine(), "ubuntu", recorder);
    run.start();
    while (run.health().site_waits == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Requests the other workers sent before the pause began may still be
    // on their way: wait until the site has heard nothing new for a while.
    size_t requests = site.paths().size();
    for (size_t before = 0; before != requests;) {
      before = requests;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      requests = site.paths().size();
    }
    const auto asked = std::chrono::steady_clock::now();
    cancel ? run.cancel() : run.stop();
    run.wait();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
    EXPECT_EQ(recorder.outcome, cancel ? SearchOutcome::kCancelled : SearchOutcome::kFinished);
    EXPECT_EQ(site.paths().size(), requests);
  }
}

TEST(SearchRun, TheKeywordCannotChangeTheRequestPath) {
  FixtureSite site([](int, httplib::Response& res) { serve_gbk(res, "nothing"); });
  Recorder recorder;
  SearchRun run(site.engine(), "a/../b?x=1#y 电影", recorder);
  run.start();
  run.wait();
  ASSERT_EQ(site.paths().size(), 1u);
  EXPECT_EQ(site.paths()[0], "/list/a%2F%2E%2E%2Fb%3Fx%3D1%23y%20%B5%E7%D3%B0-s1d-1.html");
}

// A site that prints no count, only a link to the next page: offset pages of
// two rows each, UTF-8 declared by the HTTP header alone. `link(offset)`
// says where page `offset` links to ("" for no link); `hash(offset, i)`
// which hash its i-th row has.
class LinkedSite {
 public:
  LinkedSite(std::function<std::string(int offset)> link,
             std::function<std::string(int offset, int row)> hash)
      : server_([this, link, hash](httplib::Server& server) {
          server.Get("/s", [this, link, hash](const httplib::Request& req, httplib::Response& res) {
            const int offset = std::stoi(req.get_param_value("offset"));
            {
              std::lock_guard lock(mutex_);
              offsets_.push_back(offset);
            }
            std::string page = "<ul>";
            for (int i = 0; i < 2; ++i) {
              page += "<li><b>行 " + std::to_string(offset + i) +
                      "</b><a href=\"magnet:?xt=urn:btih:" + hash(offset, i) +
                      "&amp;tr=udp%3A%2F%2Ft.invalid\">m</a></li>";
            }
            const std::string next = link(offset);
            if (!next.empty()) page += "<a class=\"next\" href=\"" + next + "\">下一页</a>";
            res.set_content(page + "</ul>", "text/html; charset=utf-8");
          });
        }) {}

  SearchEngine engine(const std::string& paging) const {
    SearchEngine e;
    const std::string definition = R"({"label": "链", "host": ")" + server_.host() +
                                   R"(", "page_path": "/s?q={keyword}&offset={offset}",
      "keyword_encoding": "utf-8", "count": {"hits_per_page": 2}, "paging": )" +
                                   paging + R"(,
      "patterns": {"row": "<li>(.*?)</li>", "name": "<b>(.*?)</b>", "hash": "href=\"(magnet:.*?)\"",
                   "next": "<a class=\"next\" href=\"(.*?)\""},
      "row_pattern": "row",
      "fields": {"name": {"pattern": "name", "group": 1}, "size": {"pattern": "name", "group": 1},
                 "hash": {"pattern": "hash", "group": 1}}})";
    EXPECT_TRUE(parse_engine_definition(definition, "linked.json", e));
    return e;
  }
  std::vector<int> offsets() const {
    std::lock_guard lock(mutex_);
    return offsets_;
  }
  std::string host() const { return server_.host(); }

 private:
  mutable std::mutex mutex_;
  std::vector<int> offsets_;
  test_servers::LocalHttpServer server_;
};

std::string unique_hash(int offset, int row) {
  char text[41];
  std::snprintf(text, sizeof text, "%040d", offset + row + 1);
  return text;
}

TEST(SearchRun, FollowsNextLinksUntilTheSiteStops) {
  const std::string other_host =
      "http://127.0.0.1:" + std::to_string(test_servers::closed_port()) + "/s?offset=8";
  struct Case {
    const char* what;
    std::function<std::string(int)> link;
    std::function<std::string(int, int)> hash;
    std::string paging;
    int max_linked_pages;
    std::vector<int> offsets;
  };
  const Case cases[] = {
      {"relative links, &amp; in them, until a page has none",
       [](int o) { return o < 6 ? "?q=x&amp;offset=" + std::to_string(o + 2) : ""; },
       unique_hash,
       R"({"next": "next"})",
       0,
       {0, 2, 4, 6}},
      {"the definition's cap",
       [](int o) { return "/s?q=x&offset=" + std::to_string(o + 2); },
       unique_hash,
       R"({"next": "next", "max_pages": 3})",
       0,
       {0, 2, 4}},
      {"the caller's cap before the definition's",
       [](int o) { return "/s?q=x&offset=" + std::to_string(o + 2); },
       unique_hash,
       R"({"next": "next", "max_pages": 3})",
       2,
       {0, 2}},
      {"a link back to the first page",
       [](int o) { return o < 4 ? "?q=x&offset=" + std::to_string(o + 2) : "?q=x&offset=0"; },
       unique_hash,
       R"({"next": "next"})",
       0,
       {0, 2, 4}},
      {"a page of rows seen before",
       [](int o) { return "?q=x&offset=" + std::to_string(o + 2); },
       [](int o, int row) { return unique_hash(o < 4 ? o : 0, row); },
       R"({"next": "next"})",
       0,
       {0, 2, 4}},
      {"a link to another site",
       [&](int o) { return o == 0 ? "?q=x&offset=2" : other_host; },
       unique_hash,
       R"({"next": "next"})",
       0,
       {0, 2}},
  };
  for (const Case& c : cases) {
    LinkedSite site(c.link, c.hash);
    Recorder recorder;
    SearchOptions options;
    options.max_linked_pages = c.max_linked_pages;
    SearchRun run(site.engine(c.paging), "x", recorder, options);
    run.start();
    run.wait();
    EXPECT_EQ(site.offsets(), c.offsets) << c.what;
    EXPECT_EQ(recorder.outcome, SearchOutcome::kFinished) << c.what;
    EXPECT_EQ(recorder.last.pages_done, static_cast<int>(c.offsets.size())) << c.what;
    EXPECT_EQ(recorder.last.pages_total, recorder.last.pages_done) << c.what;
    EXPECT_EQ(run.health().verdict, EngineVerdict::kWorks) << c.what;
  }
}

TEST(SearchRun, ReadsTheSitesLinksAndAUtf8PageDeclaredByItsHeader) {
  LinkedSite site([](int) { return ""; }, unique_hash);
  Recorder recorder;
  SearchRun run(site.engine(R"({"next": "next"})"), "x", recorder);
  run.start();
  run.wait();
  const ResultTable rows = run.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "行 0");
  EXPECT_EQ(rows[0].magnet,
            std::string(kMagnetPrefix) + unique_hash(0, 0) + "&tr=udp%3A%2F%2Ft.invalid");
}

}  // namespace
}  // namespace korvane
