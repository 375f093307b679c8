#include "demo/demo_sites.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "engine/engine_catalogue.h"
#include "engine/engine_hosts.h"
#include "engine/search_engine.h"
#include "text/text_utils.h"
#include "torrent/info_hash.h"
#include "web/regex_object.h"
#include "web/text_encoding.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// Engines 1 to 3 play GBK sites whose readers are the built-in definitions.
constexpr int kGbkEngines = 3;

// Fetches the catalogue's own addresses from a running DemoSites.
class SiteClient {
 public:
  explicit SiteClient(const DemoSites& sites) : port_(sites.port()), engines_(builtin_engines()) {
    apply_host_overrides(engines_, sites.host_overrides());
  }
  const SearchEngine& engine(int number) const { return engines_.at(number - 1); }

  std::string path(int engine_number, std::string_view keyword, int page) const {
    const std::string url = page_address(engine(engine_number), keyword, page);
    return url.substr(url.find('/', std::string_view("http://").size()));
  }
  httplib::Result get(int engine_number, std::string_view keyword, int page) const {
    return get_path(path(engine_number, keyword, page));
  }
  httplib::Result get_path(const std::string& path) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_url_encode(false);
    client.set_read_timeout(60, 0);
    return client.Get(path.c_str());
  }
  // The page's text; "" (and a test failure) when it did not come with 200.
  std::string page(int engine_number, std::string_view keyword, int page) const {
    httplib::Result res = get(engine_number, keyword, page);
    if (!res || res->status != 200) {
      ADD_FAILURE() << "engine " << engine_number << " page " << page << " failed";
      return "";
    }
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=gbk");
    return decode_page(res->body);
  }

 private:
  int port_;
  EngineCatalogue engines_;
};

// What the engine's reader makes of demo hit `index`: engines 1 and 2 lose
// every space in cleaning, engine 3 keeps them.
ResultRow expected_row(int engine, std::string_view keyword, int index) {
  const DemoHit hit = demo_hit(engine, keyword, index);
  // Every engine keeps the spaces the site printed; engine 3 also names the
  // date and the popularity.
  ResultRow row{hit.name(keyword), hit.size, std::string(kMagnetPrefix) + hit.hash};
  if (engine == 3) row.extras = {{"date", hit.date}, {"popularity", std::to_string(hit.heat)}};
  return row;
}

// The address of engine 4's page at `offset`, as its definition builds it.
std::string engine4_path(std::string_view keyword, std::string_view offset) {
  return "/search?q=" + encode_keyword(keyword, KeywordEncoding::kUtf8) +
         "&offset=" + std::string(offset);
}

// What a reader following engine 4's pages takes from one: each row's magnet
// link ("" for a removed torrent) and the next page's address, "&amp;" read
// as "&" ("" on the last page).
struct Engine4Page {
  std::vector<std::string> links;
  std::string next;
};

// Group 1 of the first match of `pattern` in `text`; "" without a match.
std::string first_group(const char* pattern, std::string_view text) {
  RegexObject regex;
  EXPECT_TRUE(regex.execute(pattern, text, false, true, false));
  return regex.group_text(1, 1);
}

Engine4Page read_engine4_page(std::string_view page) {
  Engine4Page out;
  RegexObject rows;
  EXPECT_TRUE(rows.execute(R"re(<tr class="torrent">[\s\S]*?</tr>)re", page));
  for (int i = 1; i <= rows.match_count(); ++i) {
    const std::string link = first_group(R"re(href="(magnet:[^"]+)")re", rows.group_view(i, 0));
    out.links.push_back(replace_all(link, "&amp;", "&"));
  }
  out.next = replace_all(first_group(R"re(<a class="next" href="([^"]+)")re", page), "&amp;", "&");
  return out;
}

// Engine 4's page at `path`, which must come with 200 and a UTF-8 that only
// the header names.
Engine4Page fetch_engine4(const SiteClient& client, const std::string& path) {
  const httplib::Result res = client.get_path(path);
  if (!res || res->status != 200) {
    ADD_FAILURE() << path << " failed";
    return {};
  }
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(declared_charset(res->body), "");
  return read_engine4_page(res->body);
}

// One server with the default options for the tests of a suite.
class DemoSitesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(sites_.start()); }
  static void TearDownTestSuite() { sites_.stop(); }
  static DemoSites sites_;
};

DemoSites DemoSitesTest::sites_;

class DemoSitesSearch : public DemoSitesTest, public testing::WithParamInterface<std::string> {};

// A whole search as the search thread runs it: the first page gives the
// count, the count the pages, and every page its rows.
TEST_P(DemoSitesSearch, EveryEngineServesAllItsHits) {
  const std::string& keyword = GetParam();
  const SiteClient client(sites_);
  const DemoOptions defaults;
  const struct {
    int pages, last_rows;
  } expected[] = {{14, 7}, {10, 5}, {7, 4}};  // 137, 95 and 64 hits
  for (int e = 1; e <= kGbkEngines; ++e) {
    SCOPED_TRACE(testing::Message() << "engine " << e << " keyword " << keyword);
    const int pages = pages_for_hits(
        client.engine(e), read_hit_count(client.engine(e), keyword, client.page(e, keyword, 1)));
    ASSERT_EQ(pages, expected[e - 1].pages);

    ResultTable all;
    for (int p = 1; p <= pages; ++p) {
      const ResultTable rows = parse_result_page(client.engine(e), client.page(e, keyword, p));
      ASSERT_EQ(static_cast<int>(rows.size()), p < pages ? 10 : expected[e - 1].last_rows)
          << "page " << p;
      for (size_t i = 0; i < rows.size(); ++i) {
        const int index = (p - 1) * 10 + static_cast<int>(i);
        EXPECT_EQ(rows[i], expected_row(e, keyword, index)) << "hit " << index;
        EXPECT_NE(rows[i].name.find(keyword), std::string::npos);
      }
      all.insert(all.end(), rows.begin(), rows.end());
      EXPECT_EQ(sites_.fetch_count(e, keyword, p), p == 1 ? 2 : 1) << "page " << p;
    }
    ASSERT_EQ(static_cast<int>(all.size()), defaults.hits[e - 1]);
    // Some hits repeat an earlier page's row; removing repeats shows it.
    int repeats = 0;
    for (int i = 0; i < defaults.hits[e - 1]; ++i) repeats += demo_hit_is_repeat(i);
    ASSERT_GT(repeats, 0);
    remove_duplicate_rows(all, 2);
    EXPECT_EQ(static_cast<int>(all.size()), defaults.hits[e - 1] - repeats);
  }
}

// Engine 4 gives no count: a reader starts at offset 0 and follows next links
// until a page has none, and so meets every hit once.
TEST_P(DemoSitesSearch, Engine4IsReadByFollowingNextLinks) {
  const std::string& keyword = GetParam();
  const SiteClient client(sites_);
  const int hits = DemoOptions().hits[3];
  std::string path = engine4_path(keyword, "0");
  int pages = 0, rows = 0, removed = 0;
  while (!path.empty()) {
    ASSERT_LT(pages, 20) << "next links do not end";
    ++pages;
    SCOPED_TRACE(path);
    const int fetched = sites_.fetch_count(4, keyword, pages);
    const Engine4Page page = fetch_engine4(client, path);
    EXPECT_EQ(sites_.fetch_count(4, keyword, pages), fetched + 1);
    ASSERT_EQ(static_cast<int>(page.links.size()), std::min(10, hits - rows));
    for (const std::string& link : page.links) {
      const DemoHit hit = demo_hit(4, keyword, rows++);
      EXPECT_EQ(link, demo_magnet_link(hit, keyword)) << "hit " << rows - 1;
      removed += link.empty();
    }
    path = page.next;
  }
  EXPECT_EQ(pages, 9);
  EXPECT_EQ(rows, hits);
  EXPECT_GT(removed, 0);
}

INSTANTIATE_TEST_SUITE_P(Keywords, DemoSitesSearch,
                         testing::Values("ubuntu", "电影", "权力的游戏 第八季"));

TEST_F(DemoSitesTest, SamePageSameBytesOtherKeywordOtherPage) {
  const SiteClient client(sites_);
  for (int e = 1; e <= kGbkEngines; ++e) {
    const httplib::Result a = client.get(e, "电影", 3), b = client.get(e, "电影", 3);
    const httplib::Result other = client.get(e, "电视", 3);
    ASSERT_TRUE(a && b && other);
    EXPECT_EQ(a->body, b->body);
    EXPECT_NE(a->body, other->body);
  }
}

TEST_F(DemoSitesTest, NoHitsKeywordGivesPagesWithoutCount) {
  const SiteClient client(sites_);
  for (int e = 1; e <= kGbkEngines; ++e) {
    const std::string page = client.page(e, "电影 NoHits", 1);
    EXPECT_EQ(read_hit_count(client.engine(e), "电影 NoHits", page), 0) << e;
    EXPECT_TRUE(parse_result_page(client.engine(e), page).empty()) << e;
  }
  const Engine4Page none = fetch_engine4(client, engine4_path("电影 NoHits", "0"));
  EXPECT_TRUE(none.links.empty());
  EXPECT_EQ(none.next, "");
}

// Engine 4 serves pages from offset 0 in steps of ten rows, pages with no
// rows past the end, and refuses any other offset like any unknown target.
TEST_F(DemoSitesTest, Engine4OffsetsServedAndRefused) {
  const SiteClient client(sites_);
  const struct {
    std::string offset;
    int status, rows;
    std::string next_offset;  // "" for no next link
  } cases[] = {
      {"0", 200, 10, "10"}, {"40", 200, 10, "50"}, {"70", 200, 10, "80"},
      {"80", 200, 3, ""},   {"90", 200, 0, ""},    {"5000", 200, 0, ""},
      {"15", 404, 0, ""},   {"-10", 404, 0, ""},   {"010", 404, 0, ""},
      {"1e2", 404, 0, ""},  {"", 404, 0, ""},      {"99999999990", 404, 0, ""},
  };
  for (const auto& c : cases) {
    const std::string path = engine4_path("电影", c.offset);
    SCOPED_TRACE(path);
    const size_t logged = sites_.request_log().size();
    if (c.status == 404) {
      const httplib::Result res = client.get_path(path);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 404);
      EXPECT_EQ(sites_.request_log().size(), logged);
      continue;
    }
    const Engine4Page page = fetch_engine4(client, path);
    EXPECT_EQ(static_cast<int>(page.links.size()), c.rows);
    EXPECT_EQ(page.next, c.next_offset.empty() ? "" : engine4_path("电影", c.next_offset));
    EXPECT_EQ(sites_.request_log().back().page, std::stoi(c.offset) / 10 + 1);
  }
}

// A torrent that every site lists has one hash on all four, the same hex
// digits on engines 1 and 4; only engine 4's link names trackers.
TEST_F(DemoSitesTest, SharedHitsCarryOneHashOnEverySite) {
  const SiteClient client(sites_);
  ResultTable rows[kGbkEngines];
  for (int e = 1; e <= kGbkEngines; ++e) {
    rows[e - 1] = parse_result_page(client.engine(e), client.page(e, "电影", 1));
    ASSERT_EQ(rows[e - 1].size(), 10u);
  }
  const Engine4Page own = fetch_engine4(client, engine4_path("电影", "0"));
  ASSERT_EQ(own.links.size(), 10u);
  int shared = 0;
  for (size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i);
    for (const ResultTable& table : rows)
      EXPECT_EQ(table[i].magnet.find("&tr="), std::string::npos);
    if (own.links[i].empty()) continue;
    EXPECT_NE(own.links[i].find("&tr="), std::string::npos);
    const std::string hash = own.links[i].substr(kMagnetPrefix.size(), 40);
    const std::string first = rows[0][i].magnet.substr(kMagnetPrefix.size());
    if (!demo_hit_is_shared(static_cast<int>(i))) {
      EXPECT_NE(hash, first);
      continue;
    }
    ++shared;
    EXPECT_EQ(hash, first);
    for (const ResultTable& table : rows) {
      EXPECT_EQ(normalize_info_hash(table[i].magnet.substr(kMagnetPrefix.size())),
                normalize_info_hash(hash));
    }
  }
  EXPECT_EQ(shared, 2);
}

TEST_F(DemoSitesTest, OtherRequestsAreRefusedAndNotLogged) {
  const SiteClient client(sites_);
  const size_t logged = sites_.request_log().size();
  for (const char* path :
       {"/", "/list/abc-s1d-0.html", "/search/%ZZ/1-1.html", "/favicon.ico", "/notice.txt"}) {
    const httplib::Result res = client.get_path(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
  }
  httplib::Client raw("127.0.0.1", sites_.port());
  const httplib::Result posted = raw.Post("/list/abc-s1d-1.html", "x", "text/plain");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 405);
  EXPECT_EQ(sites_.request_log().size(), logged);
}

// Only the built-in engines play the demo's sites: an engine the user replaced
// or added keeps its own host.
TEST(DemoHostOverrides, PointOnlyTheBuiltInEnginesAtTheSites) {
  EngineCatalogue engines = builtin_engines();
  engines[1].source = "/home/user/.config/korvane/engines/engine2.json";  // replaced by the user
  engines[1].builtin = false;
  engines.push_back(builtin_engines()[0]);
  engines.back().label = "我的引擎";
  engines.back().source = "/home/user/.config/korvane/engines/mine.json";
  engines.back().builtin = false;
  const HostOverrides expected = {
      {1, "127.0.0.1:8080"}, {3, "127.0.0.1:8080"}, {4, "127.0.0.1:8080"}};
  EXPECT_EQ(demo_host_overrides(engines, "127.0.0.1:8080"), expected);
  EXPECT_EQ(demo_host_overrides({}, "127.0.0.1:8080"), HostOverrides());
}

// The notice page is served as given, and only when given.
TEST(DemoSitesNotice, ServesTheNoticePageWhenGiven) {
  DemoSites sites;
  DemoOptions options;
  options.notice_page = "[v]2.3[e]\n公告";
  ASSERT_TRUE(sites.start(options));
  EXPECT_EQ(sites.notice_url(), "http://" + sites.host() + "/notice.txt");
  httplib::Client client("127.0.0.1", sites.port());
  const httplib::Result res = client.Get("/notice.txt");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, options.notice_page);
  EXPECT_TRUE(sites.request_log().empty());
  sites.stop();
  EXPECT_EQ(sites.notice_url(), "");
}

// Small result sets: the last page of engines 1 and 2 may hold no rows, and
// engine 3 shows no count for a single page.
TEST(DemoSitesCounts, SmallResultSets) {
  DemoSites sites;
  DemoOptions options;
  options.hits = {5, 10, 10};
  ASSERT_TRUE(sites.start(options));
  const SiteClient client(sites);
  const struct {
    int engine, page, count_read, rows;
  } cases[] = {{1, 1, 5, 5}, {2, 1, 10, 10}, {2, 2, 10, 0}, {3, 1, 0, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "engine " << c.engine << " page " << c.page);
    const std::string page = client.page(c.engine, "abc", c.page);
    EXPECT_EQ(read_hit_count(client.engine(c.engine), "abc", page), c.count_read);
    EXPECT_EQ(parse_result_page(client.engine(c.engine), page).size(), static_cast<size_t>(c.rows));
  }
  options.hits = {5, 10, 11};
  ASSERT_TRUE(sites.start(options));
  const SiteClient again(sites);
  EXPECT_EQ(read_hit_count(again.engine(3), "abc", again.page(3, "abc", 1)), 2);
  EXPECT_EQ(parse_result_page(again.engine(3), again.page(3, "abc", 2)).size(), 1u);
}

TEST(DemoSitesFaults, FailingAndCutPages) {
  DemoSites sites;
  DemoOptions options;
  options.fail_pages = {2};
  options.drop_pages = {3};
  options.latency = 5ms;
  ASSERT_TRUE(sites.start(options));
  const SiteClient client(sites);
  for (int e = 1; e <= kGbkEngines; ++e) {
    SCOPED_TRACE(testing::Message() << "engine " << e);
    EXPECT_EQ(parse_result_page(client.engine(e), client.page(e, "abc", 1)).size(), 10u);
    const httplib::Result failed = client.get(e, "abc", 2);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    const httplib::Result cut = client.get(e, "abc", 3);
    EXPECT_FALSE(cut) << "a body cut short must not arrive as a page";
    EXPECT_EQ(sites.fetch_count(e, "abc", 3), 1);
  }
}

// Faults follow engine 4's page number, offset / 10 + 1.
TEST(DemoSitesFaults, Engine4PagesFailByTheirNumber) {
  DemoSites sites;
  DemoOptions options;
  options.fail_pages = {2};
  options.drop_pages = {3};
  ASSERT_TRUE(sites.start(options));
  const SiteClient client(sites);
  EXPECT_EQ(fetch_engine4(client, engine4_path("abc", "0")).links.size(), 10u);
  const httplib::Result failed = client.get_path(engine4_path("abc", "10"));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  EXPECT_FALSE(client.get_path(engine4_path("abc", "20"))) << "a body cut short";
  EXPECT_EQ(sites.fetch_count(4, "abc", 3), 1);
}

// A stalled page and a page on a long delay are held until stop(), which
// releases them instead of waiting for them.
TEST(DemoSitesFaults, StopReleasesHeldPages) {
  for (const bool stall : {true, false}) {
    SCOPED_TRACE(stall ? "stall" : "latency");
    DemoSites sites;
    DemoOptions options;
    if (stall) {
      options.stall_pages = {4};
    } else {
      options.latency = std::chrono::hours(1);
    }
    ASSERT_TRUE(sites.start(options));
    const SiteClient client(sites);
    auto held = std::async(std::launch::async, [&] { return client.get(2, "abc", 4); });
    while (sites.fetch_count(2, "abc", 4) == 0) std::this_thread::sleep_for(1ms);
    if (stall) {
      while (sites.stalled_requests() == 0) std::this_thread::sleep_for(1ms);
    }
    sites.stop();
    EXPECT_FALSE(sites.running());
    const httplib::Result res = held.get();
    if (res) {
      EXPECT_EQ(res->status, 503);
    }
    EXPECT_EQ(sites.stalled_requests(), 0);
  }
}

TEST(DemoSitesLifecycle, PortsRestartAndLog) {
  DemoSites first;
  ASSERT_TRUE(first.start());
  EXPECT_GT(first.port(), 0);
  EXPECT_EQ(first.host(), "127.0.0.1:" + std::to_string(first.port()));
  EXPECT_EQ(
      first.host_overrides(),
      (HostOverrides{{1, first.host()}, {2, first.host()}, {3, first.host()}, {4, first.host()}}));

  DemoSites second;
  EXPECT_FALSE(second.start({}, first.port())) << "the port is taken";
  EXPECT_FALSE(second.running());
  EXPECT_EQ(second.host(), "");

  const SiteClient client(first);
  ASSERT_TRUE(client.get(3, "电影", 2));
  EXPECT_EQ(first.request_log(), (std::vector<DemoPageRequest>{{3, "电影", 2}}));

  const int port = first.port();
  first.stop();
  EXPECT_EQ(first.port(), 0);
  EXPECT_FALSE(httplib::Client("127.0.0.1", port).Get("/list/a-s1d-1.html")) << "port closed";
  ASSERT_TRUE(second.start({}, port)) << "a stopped server frees its port";
  ASSERT_TRUE(first.start());
  EXPECT_TRUE(first.request_log().empty());
}

}  // namespace
}  // namespace korvane
