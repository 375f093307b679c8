#include "engine/search_engine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "engine/engine_catalogue.h"
#include "engine/engine_definition.h"
#include "testing/slow_pattern.h"
#include "web/text_encoding.h"

namespace korvane {
namespace {

const SearchEngine& engine(int number) { return builtin_engines().at(number - 1); }

std::string fixture_page(const std::string& name) {
  std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/engines/samples/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return decode_page(std::string(std::istreambuf_iterator<char>(in), {}));
}

std::string hash(int i) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, i % 2 ? "%040X" : "%040x",
                (i % 2 ? 0xabc0000 : 0xdef0000) + i);
  return buffer;
}

ResultRow row(std::string name, std::string size, int hash_number,
              std::vector<std::pair<std::string, std::string>> extras = {}) {
  return {std::move(name), std::move(size), std::string(kMagnetPrefix) + hash(hash_number),
          std::move(extras)};
}

struct FixtureCase {
  int engine;
  const char* file;
  int hit_count;
  int pages;
  ResultTable rows;
};

class EngineFixture : public testing::TestWithParam<FixtureCase> {};

// Realistic pages as each site serves them (GBK, CR LF for engines 1 and 2,
// bare line feeds for engine 3): the count, the pages and every row.
TEST_P(EngineFixture, ReadsCountAndRows) {
  const FixtureCase& c = GetParam();
  const std::string page = fixture_page(c.file);
  const int count = read_hit_count(engine(c.engine), "ubuntu", page);
  EXPECT_EQ(count, c.hit_count);
  EXPECT_EQ(pages_for_hits(engine(c.engine), count), c.pages);
  EXPECT_EQ(parse_result_page(engine(c.engine), page), c.rows);
  // Decoded text is well-formed: read without a second check, the same rows.
  EXPECT_EQ(parse_result_page(engine(c.engine), page, PageText::kWellFormedUtf8), c.rows);
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineFixture,
                         testing::Values(
                             // Engines 1 and 2 match on text without spaces; names
                             // and sizes still keep the spaces the site printed.
                             FixtureCase{1,
                                         "engine1_page.html",
                                         25,
                                         3,
                                         {row("Ubuntu 22.04 Desktop 光盘", "3.5 GB", 0),
                                          row("ubuntu-server 最小安装", "850.2 MB", 1),
                                          row("Ubuntu 字体 合集", "12 KB", 2)}},
                             // Bold tags in any letter case are cleaned away.
                             FixtureCase{2,
                                         "engine2_page.html",
                                         10,
                                         2,
                                         {row("Ubuntu 22.04 LTS 桌面版", "3.5 GB", 10),
                                          row("UBUNTU 服务器 镜像", "1.2 GB", 11)}},
                             // Highlight spans go, spaces inside names stay; the
                             // date and popularity come as extra fields.
                             FixtureCase{3,
                                         "engine3_page.html",
                                         7,
                                         7,
                                         {row("Ubuntu 22.04 桌面 版", "3.5 GB", 20,
                                              {{"date", "2024-01-02"}, {"popularity", "1234"}}),
                                          row("ubuntu-mate 社区版", "2.1 GB", 21,
                                              {{"date", "2024-02-02"}, {"popularity", "88"}})}}));

TEST(PageAddress, BuildsEachEnginesLayout) {
  EXPECT_EQ(page_address(engine(1), "abc", 3),
            "http://engine1.korvane.invalid/list/abc-s1d-3.html");
  EXPECT_EQ(page_address(engine(2), "abc", 3),
            "http://engine2.korvane.invalid/search/abc/3-1.html");
  EXPECT_EQ(page_address(engine(3), "abc", 3),
            "http://engine3.korvane.invalid/search/abc_ctime_3.html");
  EXPECT_EQ(first_page_address(engine(2), "abc"), page_address(engine(2), "abc", 1));
}

TEST(PageAddress, KeywordIsPercentEncodedAsGbk) {
  EXPECT_EQ(encode_keyword("电影"), "%B5%E7%D3%B0");
  // Nothing in a keyword can change the path, the query or the request line.
  EXPECT_EQ(encode_keyword("a/b?c#d%e f\r\n..x"), "a%2Fb%3Fc%23d%25e%20f%0D%0A%2E%2Ex");
  EXPECT_EQ(page_address(engine(2), "../..", 1),
            "http://engine2.korvane.invalid/search/%2E%2E%2F%2E%2E/1-1.html");
  // A character GBK lacks is kept (as GB18030), not turned into "?".
  EXPECT_EQ(gbk_to_utf8(utf8_to_gbk("한")), "한");
  EXPECT_NE(encode_keyword("한"), "%3F");
}

struct CountCase {
  int engine;
  std::string keyword;
  std::string page;
  int expected;
};

class HitCount : public testing::TestWithParam<CountCase> {};

TEST_P(HitCount, ReadsTheNumberBetweenTheMarkers) {
  const CountCase& c = GetParam();
  EXPECT_EQ(read_hit_count(engine(c.engine), c.keyword, c.page), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HitCount,
    testing::Values(
        CountCase{1, "x", "共找到25条结果", 25}, CountCase{1, "x", "找到1,234条结果", 1234},
        CountCase{1, "x", "找到 1,197,100 条结果", 1197100},
        CountCase{1, "x", "找到２５条结果", 25}, CountCase{1, "x", "找到条结果", 0},
        CountCase{1, "x", "", 0}, CountCase{2, "x", "<span>大约 10 条结果</span>", 10},
        CountCase{2, "x", "大约10条结果", 0},
        CountCase{3, "abc", "下一页</a></li><li><a href='/search/abc_ctime_7.html'>尾页</a>", 7},
        // The page writes a Chinese keyword raw or percent-encoded.
        CountCase{3, "电影", "下一页</a></li><li><a href='/search/电影_ctime_4.html'>尾页</a>", 4},
        CountCase{3, "电影",
                  "下一页</a></li><li><a href='/search/%B5%E7%D3%B0_ctime_5.html'>尾页</a>", 5},
        CountCase{3, "abc", "下一页</a></li><li><a href='/search/other_ctime_7.html'>尾页</a>", 0},
        CountCase{3, "abc", "<a href='/search/abc_ctime_1.html'>首页</a>", 0}));

TEST(PagesForHits, TenHitsAPageOrTheLastPage) {
  struct {
    int engine, number, pages;
  } cases[] = {{1, 1, 1}, {1, 9, 1},  {1, 10, 2}, {2, 25, 3}, {2, 30, 4},
               {1, 0, 0}, {1, -5, 0}, {3, 7, 7},  {3, 1, 1},  {3, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(pages_for_hits(engine(c.engine), c.number), c.pages)
        << "engine " << c.engine << " number " << c.number;
  }
}

// An engine 1 item as the site writes it; a field left out when empty.
std::string engine1_item(const std::string& name, const std::string& size,
                         const std::string& hash) {
  std::string item = "<li><a title=\"" + name + "\" target=\"_blank\"";
  if (!hash.empty()) item += " href=\"/info/" + hash + "\"";
  item += ">" + name + "</a>\r\n";
  if (!size.empty()) item += "<div>大小:<span>" + size + "</span></div>";
  return item + "</li>\r\n";
}

// An engine 2 item: the hash link comes before the name.
std::string engine2_item(const std::string& name, const std::string& size,
                         const std::string& hash) {
  std::string item = "<h3><a ";
  if (!hash.empty()) item += "href=\"/wiki/" + hash + ".html\" ";
  item += "target=\"_blank\">" + name + "</a></h3></div><div class=\"item-list\"><ul><li>x</li>";
  if (!size.empty()) item += "<span>a</span><span>文件大小：" + size + "</span><span>";
  return item + "\r\n";
}

struct PairingCase {
  const char* what;
  int engine;
  std::vector<ResultRow> items;  // the page's items; an empty field is left out
};

class FieldPairing : public testing::TestWithParam<PairingCase> {};

// Each field belongs to the name it stands beside in the page: a row missing
// a field gets it empty and no other row changes.
TEST_P(FieldPairing, AMissingFieldLeavesTheOtherRowsRight) {
  const PairingCase& c = GetParam();
  std::string page;
  for (const ResultRow& item : c.items) {
    const std::string hash = item.magnet.empty() ? "" : item.magnet.substr(kMagnetPrefix.size());
    page += (c.engine == 1 ? engine1_item : engine2_item)(item.name, item.size, hash);
  }
  ResultTable expected = c.items;
  for (ResultRow& row : expected) {
    if (row.magnet.empty()) row.magnet = kMagnetPrefix;
  }
  EXPECT_EQ(parse_result_page(engine(c.engine), page), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FieldPairing,
                         testing::Values(PairingCase{"all fields",
                                                     1,
                                                     {{"a 1", "1 MB", "magnet:?xt=urn:btih:h1"},
                                                      {"b 2", "2 MB", "magnet:?xt=urn:btih:h2"}}},
                                         PairingCase{"middle size missing",
                                                     1,
                                                     {{"a", "1 MB", "magnet:?xt=urn:btih:h1"},
                                                      {"b", "", "magnet:?xt=urn:btih:h2"},
                                                      {"c", "3 MB", "magnet:?xt=urn:btih:h3"}}},
                                         PairingCase{"first hash missing",
                                                     1,
                                                     {{"a", "1 MB", ""},
                                                      {"b", "2 MB", "magnet:?xt=urn:btih:h2"},
                                                      {"c", "3 MB", "magnet:?xt=urn:btih:h3"}}},
                                         PairingCase{"last size and hash missing",
                                                     1,
                                                     {{"a", "1 MB", "magnet:?xt=urn:btih:h1"},
                                                      {"b", "", ""}}},
                                         PairingCase{"hash before the name, all there",
                                                     2,
                                                     {{"a", "1 GB", "magnet:?xt=urn:btih:h1"},
                                                      {"b", "2 GB", "magnet:?xt=urn:btih:h2"}}},
                                         PairingCase{"hash before the name, middle one missing",
                                                     2,
                                                     {{"a", "1 GB", "magnet:?xt=urn:btih:h1"},
                                                      {"b", "2 GB", ""},
                                                      {"c", "", "magnet:?xt=urn:btih:h3"}}}),
                         [](const testing::TestParamInfo<PairingCase>& info) {
                           std::string name = info.param.what;
                           for (char& ch : name)
                             ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

TEST(ParseResultPage, NothingMatchedGivesNoRows) {
  EXPECT_TRUE(parse_result_page(engine(1), "大小:<span>1 MB</span>").empty());
  EXPECT_TRUE(parse_result_page(engine(2), "<html>nothing here</html>").empty());
  EXPECT_TRUE(parse_result_page(engine(3), "").empty());
}

// Each engine's sample page with one byte that is not UTF-8, at its start
// or after its rows: no pattern reads such a page, whichever runs first.
TEST(ParseResultPage, APageThatIsNotUtf8GivesNoRows) {
  for (int number = 1; number <= 3; ++number) {
    const std::string page = fixture_page("engine" + std::to_string(number) + "_page.html");
    ASSERT_FALSE(parse_result_page(engine(number), page).empty()) << number;
    EXPECT_TRUE(parse_result_page(engine(number), "\xff" + page).empty()) << number;
    EXPECT_TRUE(parse_result_page(engine(number), page + "\xc3").empty()) << number;
    // A cleaning pair that takes away part of a character breaks a page that
    // was well-formed: it is checked however it came.
    SearchEngine breaking = engine(number);
    breaking.cleaning_pairs.emplace_back("\xe7", "");
    EXPECT_TRUE(parse_result_page(breaking, page, PageText::kWellFormedUtf8).empty()) << number;
  }
}

TEST(ParseResultPage, KeepsCharactersGbkLacksAndEntities) {
  std::string page = fixture_page("engine3_page.html");
  page.replace(page.find("社区版"), std::string("社区版").size(), "한국어 &amp; 🎉");
  ResultTable rows = parse_result_page(engine(3), page);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].name, "ubuntu-mate 한국어 & 🎉");
}

TEST(ParseResultPage, SharedPatternsWorkOnManyThreads) {
  const std::string page = fixture_page("engine2_page.html");
  const ResultTable expected = parse_result_page(engine(2), page);
  std::vector<std::thread> threads;
  std::vector<int> good(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) good[t] += parse_result_page(engine(2), page) == expected;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good, std::vector<int>(4, 50));
}

TEST(FindEngine, ByLabelOrNumber) {
  EXPECT_EQ(find_engine(builtin_engines(), "引擎2"), &engine(2));
  EXPECT_EQ(find_engine(builtin_engines(), "3"), &engine(3));
  EXPECT_EQ(find_engine(builtin_engines(), "引擎4"), &engine(4));
  EXPECT_EQ(find_engine(builtin_engines(), "引擎5"), nullptr);
  EXPECT_EQ(find_engine(builtin_engines(), ""), nullptr);
}

// ---- Definitions for sites that page, link and encode their own way ------

// An engine read from a definition whose keys `extra` adds to a minimal one
// (a JSON object's members, without the braces).
SearchEngine define(const std::string& extra, const std::string& patterns,
                    const std::string& fields) {
  const std::string text = R"({"label": "试", "host": "site.example", )" + extra +
                           R"(, "patterns": {)" + patterns + R"(}, "fields": {)" + fields + "}}";
  SearchEngine engine;
  const Status status = parse_engine_definition(text, "test.json", engine);
  EXPECT_TRUE(status) << status.message() << "\n" << text;
  return engine;
}

const char* kRowFields =
    R"("name": {"pattern": "name", "group": 1}, "size": {"pattern": "size", "group": 1},
       "hash": {"pattern": "hash", "group": 1})";

TEST(SitePaging, AddressesAndPagesForEveryRule) {
  const char* patterns = R"("name": "<n>(.*?)</n>", "size": "<s>(.*?)</s>",
                            "hash": "<h>(.*?)</h>", "total": "共 ([\\d,]+) 条",
                            "pager": "p=(\\d+)\">\\d+</a>", "next": "<a class=\"next\" href=\"(.*?)\"")";
  struct Case {
    const char* what;
    std::string extra;
    std::vector<std::string> addresses;  // of pages 1, 2 and 3
    int number_read;
    int pages;
  };
  const Case cases[] = {
      {"pages from 1, the seed's rule",
       R"("page_path": "/s/{keyword}/{page}", "count": {"start": "a", "end": "b"})",
       {"/s/x/1", "/s/x/2", "/s/x/3"},
       20,
       3},
      {"pages from 0",
       R"("page_path": "/s?q={keyword}&p={page}", "paging": {"first": 0}, "count": {"start": "a", "end": "b", "rule": "last_page"})",
       {"/s?q=x&p=0", "/s?q=x&p=1", "/s?q=x&p=2"},
       9,
       10},
      {"pages in steps",
       R"("page_path": "/s/{keyword}/{page}", "paging": {"first": 1, "step": 2}, "count": {"start": "a", "end": "b", "rule": "last_page"})",
       {"/s/x/1", "/s/x/3", "/s/x/5"},
       7,
       4},
      {"by offset",
       R"("page_path": "/s/{keyword}/start/{offset}", "count": {"start": "a", "end": "b", "hits_per_page": 50, "round_up": true})",
       {"/s/x/start/0", "/s/x/start/50", "/s/x/start/100"},
       100,
       2},
      {"rounded up, a remainder",
       R"("page_path": "/s/{keyword}/{page}", "count": {"start": "a", "end": "b", "round_up": true})",
       {"/s/x/1", "/s/x/2", "/s/x/3"},
       21,
       3},
      {"rounded down plus one, as the built-ins",
       R"("page_path": "/s/{keyword}/{page}", "count": {"start": "a", "end": "b"})",
       {"/s/x/1", "/s/x/2", "/s/x/3"},
       20,
       3},
      {"next links only",
       R"("page_path": "/s/{keyword}/{offset}", "paging": {"next": "next"})",
       {"/s/x/0", "/s/x/10", "/s/x/20"},
       0,
       0},
  };
  for (const Case& c : cases) {
    const SearchEngine e = define(c.extra, patterns, kRowFields);
    for (int n = 1; n <= 3; ++n) {
      EXPECT_EQ(page_address(e, "x", n), "http://site.example" + c.addresses[n - 1]) << c.what;
    }
    EXPECT_EQ(first_page_address(e, "x"), page_address(e, "x", 1)) << c.what;
    EXPECT_EQ(pages_for_hits(e, c.number_read), c.pages) << c.what;
  }
}

TEST(SitePaging, TheNumberByAPatternOfTheCleanedPage) {
  const std::string page =
      "<n>a</n><s>1</s><h>h</h> 共 12,345 条 <a href=\"?p=2\">2</a> <a href=\"?p=31\">31</a> "
      "<a href=\"?p=4\">4</a> <a class=\"next\" href=\"?q=x&amp;p=2\">下一页</a>";
  const char* patterns = R"("name": "<n>(.*?)</n>", "size": "<s>(.*?)</s>",
                            "hash": "<h>(.*?)</h>", "total": "共(.*?)条", "pager": "href=\"\\?p=(\\d+)\"",
                            "next": "<a class=\"next\" href=\"(.*?)\"")";
  struct Case {
    std::string count;
    int number;
  };
  const Case cases[] = {
      {R"({"pattern": "total"})", 12345},
      {R"({"pattern": "pager"})", 2},
      {R"({"pattern": "pager", "pick": "last"})", 4},
      {R"({"pattern": "pager", "pick": "max", "rule": "last_page"})", 31},
  };
  for (const Case& c : cases) {
    const SearchEngine e = define(R"("page_path": "/{keyword}/{page}", )"
                                  R"("paging": {"next": "next"}, "count": )" +
                                      c.count,
                                  patterns, kRowFields);
    const FirstPage first = read_probe_page(e, "x", page);
    EXPECT_TRUE(first.count.found) << c.count;
    EXPECT_EQ(first.count.number, c.number) << c.count;
    EXPECT_EQ(first.page.rows.size(), 1u);
    EXPECT_EQ(first.page.next_link, "?q=x&p=2");
  }
  // No match: no number, and a page without a next link says so.
  const SearchEngine e = define(
      R"("page_path": "/{keyword}/{page}", "count": {"pattern": "total"})", patterns, kRowFields);
  const FirstPage none = read_probe_page(e, "x", "<n>a</n>");
  EXPECT_FALSE(none.count.found);
  EXPECT_EQ(none.page.next_link, "");
}

TEST(SiteRows, RowBlocksKeepEachFieldInItsRow) {
  const std::string page =
      "<tr><td><a>First</a></td><td>1 GB</td><td><a href=\"magnet:?xt=urn:btih:" +
      std::string(40, 'a') +
      "\">m</a></td></tr>"
      "<tr><td><a>Second, deleted</a></td><td>2 GB</td><td>已删除</td></tr>"
      "<tr><td>no name here</td></tr>"
      "<tr><td><a>Third</a></td><td></td><td><a href=\"magnet:?xt=urn:btih:" +
      std::string(40, 'c') + "\">m</a></td></tr>";
  const char* patterns = R"("row": "<tr>(.*?)</tr>", "name": "<td><a>(.*?)</a>",
                            "size": "</td><td>(\\d.*?)</td>", "hash": "href=\"(magnet:.*?)\"")";
  // Paired by position, the deleted row would take the third's link.
  const SearchEngine e = define(
      R"("page_path": "/{keyword}/{page}", "count": {"start": "a", "end": "b"}, "row_pattern": "row")",
      patterns, kRowFields);
  const ResultTable rows = parse_result_page(e, page);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0],
            (ResultRow{"First", "1 GB", std::string(kMagnetPrefix) + std::string(40, 'a')}));
  EXPECT_EQ(rows[1], (ResultRow{"Second, deleted", "2 GB", std::string(kMagnetPrefix)}));
  EXPECT_EQ(rows[2], (ResultRow{"Third", "", std::string(kMagnetPrefix) + std::string(40, 'c')}));
}

// A pattern that hits its match limit keeps what it found before that point,
// and the page says it was cut: "(a+)+[bc]" backtracks without end over a
// long run of "a" with neither "b" nor "c" after it.
TEST(SiteRows, APatternAtItsMatchLimitMarksThePageCut) {
  const std::string good = "<n>aab</n><s>1 GB</s><h>h</h>";
  const std::string runaway = std::string(40, 'a') + " ";
  const std::string paged = R"("page_path": "/{keyword}/{page}")";
  const std::string marked = paged + R"(, "count": {"start": "a", "end": "b"})";
  const char* by_position = R"js("name": "<n>((a+)+[bc])", "size": "<s>(.*?)</s>",
                                 "hash": "<h>(.*?)</h>", "total": "共((a+)+[bc])")js";
  const char* by_block = R"js("row": "<r>(.*?)</r>", "name": "<n>((a+)+[bc])",
                              "size": "<s>(.*?)</s>", "hash": "<h>(.*?)</h>")js";
  const struct {
    const char* name;
    std::string extra;
    const char* patterns;
    std::string page;
    bool cut;
  } cases[] = {
      {"read whole", marked, by_position, good, false},
      {"the name's pattern", marked, by_position, good + "<n>" + runaway, true},
      {"the count's pattern", paged + R"(, "count": {"pattern": "total"})", by_position,
       good + "共" + runaway, true},
      {"a field's pattern in a block", marked + R"(, "row_pattern": "row")", by_block,
       "<r>" + good + "</r><r><n>" + runaway + "</r>", true},
  };
  for (const auto& c : cases) {
    const SearchEngine e = define(c.extra, c.patterns, kRowFields);
    const ResultPage read = read_result_page(e, c.page);
    EXPECT_EQ(read.cut, c.cut) << c.name;
    ASSERT_EQ(read.rows.size(), 1u) << c.name;
    EXPECT_EQ(read.rows[0].name, "aab") << c.name;
  }
}

// A page made of rows gives no more than kMaxRowsPerPage of them, by
// position or by blocks, and says it was cut; a page of exactly that many
// is whole.
TEST(SiteRows, APageGivesAtMostItsRowLimit) {
  const std::string paged =
      R"("page_path": "/{keyword}/{page}", "count": {"start": "a", "end": "b"})";
  const char* by_position = R"js("name": "<n>(.*?)</n>", "size": "<s>(.*?)</s>",
                                 "hash": "<h>(.*?)</h>")js";
  const char* by_block = R"js("row": "<r>(.*?)</r>", "name": "<n>(.*?)</n>",
                              "size": "<s>(.*?)</s>", "hash": "<h>(.*?)</h>")js";
  auto rows_page = [](std::size_t rows) {
    std::string page;
    for (std::size_t i = 0; i < rows; ++i) page += "<r><n>n</n><s>1 GB</s><h>h</h></r>";
    return page;
  };
  const struct {
    const char* name;
    std::string extra;
    const char* patterns;
    std::size_t rows;
    bool cut;
  } cases[] = {
      {"by position, at the limit", paged, by_position, kMaxRowsPerPage, false},
      {"by position, past it", paged, by_position, kMaxRowsPerPage + 1, true},
      {"by blocks, past it", paged + R"(, "row_pattern": "row")", by_block, kMaxRowsPerPage + 5,
       true},
  };
  for (const auto& c : cases) {
    const SearchEngine e = define(c.extra, c.patterns, kRowFields);
    const ResultPage read = read_result_page(e, rows_page(c.rows));
    EXPECT_EQ(read.rows.size(), std::min(c.rows, kMaxRowsPerPage)) << c.name;
    EXPECT_EQ(read.cut, c.cut) << c.name;
  }
}

// A pattern that stays under its match limit in every call but costs
// milliseconds a match: the page's reading as a whole stops at its time or
// at a cancel (also one that comes before the cleaning), keeps the rows read
// before that point, and says it was cut. Read whole, the slow rows below
// would take about half a minute.
TEST(SiteRows, ASlowPatternStopsAtThePagesBudgetOrACancel) {
  using std::chrono::milliseconds;
  const std::string page = test_servers::slow_pattern_rows(0, 2, 4000);
  const std::string paged =
      R"("page_path": "/{keyword}/{page}", "count": {"start": "a", "end": "b"})";
  const std::string patterns = std::string(R"("row": "<n>.*?</h>", "name": ")") +
                               test_servers::kSlowNamePattern + R"(", "size": ")" +
                               test_servers::kSlowSizePattern + R"(", "hash": ")" +
                               test_servers::kSlowHashPattern + "\"";
  const std::string cleaned = R"(, "cleaning": [["\n", ""], ["<s>", "<s>"]])";
  enum class Cancel { kNever, kSoon, kBefore };
  const struct {
    const char* name;
    std::string extra;
    milliseconds time;
    Cancel cancel;
  } cases[] = {
      {"by position, out of time", paged, milliseconds(300), Cancel::kNever},
      {"in blocks, out of time", paged + R"(, "row_pattern": "row")", milliseconds(300),
       Cancel::kNever},
      {"cancelled while matching", paged, milliseconds(600'000), Cancel::kSoon},
      {"cancelled before the cleaning", paged + cleaned, milliseconds(600'000), Cancel::kBefore},
  };
  for (const auto& c : cases) {
    const SearchEngine e = define(c.extra, patterns, kRowFields);
    std::atomic<bool> cancel{c.cancel == Cancel::kBefore};
    std::thread canceller([&] {
      if (c.cancel != Cancel::kSoon) return;
      std::this_thread::sleep_for(milliseconds(300));
      cancel = true;
    });
    const auto started = std::chrono::steady_clock::now();
    const ResultPage read =
        read_result_page(e, page, PageText::kUnchecked, PageBudget{c.time, &cancel});
    // Not a speed goal: this shows the reading stopped long before its end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.name;
    canceller.join();
    EXPECT_TRUE(read.cut) << c.name;
    EXPECT_TRUE(read.out_of_budget) << c.name;
    if (c.cancel == Cancel::kBefore) {
      EXPECT_TRUE(read.rows.empty()) << c.name;
      continue;
    }
    ASSERT_GE(read.rows.size(), 2u) << c.name;
    EXPECT_LT(read.rows.size(), 2002u) << c.name;
    EXPECT_EQ(read.rows[0].name, "xxz") << c.name;
    // Out of time, the fields beside the names read are still read.
    if (c.cancel == Cancel::kNever) {
      EXPECT_EQ(read.rows[1].size, "2 GB") << c.name;
      EXPECT_EQ(read.rows.back().magnet.size(), kMagnetPrefix.size() + 40) << c.name;
    }
  }
  // A page read in time is neither cut nor out of its budget.
  const ResultPage quick = read_result_page(define(paged, patterns, kRowFields),
                                            test_servers::slow_pattern_rows(0, 3, 0));
  EXPECT_EQ(quick.rows.size(), 3u);
  EXPECT_FALSE(quick.cut);
  EXPECT_FALSE(quick.out_of_budget);
  EXPECT_EQ(quick.budget, page_read_time(0));
}

TEST(SiteRows, FieldsAreReadAsTextAndTheSitesMagnetKept) {
  const std::string hash = "0123456789abcdef0123456789abcdef01234567";
  const std::string page =
      "<i> Tom &amp; Jerry\n <b>Marulk&#39;s</b>  &Aacute;lbum </i><s>1.5&nbsp;GB</s>"
      "<h>magnet:?xt=urn:btih:" +
      hash +
      "&amp;dn=Tom%20%26%20Jerry&amp;tr=udp%3A%2F%2Ft.example%3A80"
      "&amp;tr=udp%3A%2F%2Ft.example%3A80</h><d> &lt;raw&gt; </d>";
  const char* patterns = R"("name": "<i>([\\s\\S]*?)</i>", "size": "<s>(.*?)</s>",
                            "hash": "<h>(.*?)</h>", "date": "<d>(.*?)</d>")";
  const SearchEngine e =
      define(R"("page_path": "/{keyword}/{page}", "count": {"start": "a", "end": "b"})", patterns,
             std::string(kRowFields) + R"(, "raw": {"pattern": "date", "group": 1, "raw": true},
                                   "date": {"pattern": "date", "group": 1})");
  const ResultTable rows = parse_result_page(e, page);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "Tom & Jerry Marulk's Álbum");
  EXPECT_EQ(rows[0].size, "1.5 GB");
  EXPECT_EQ(rows[0].magnet, std::string(kMagnetPrefix) + hash +
                                "&dn=Tom%20%26%20Jerry&tr=udp%3A%2F%2Ft.example%3A80");
  const std::vector<std::pair<std::string, std::string>> extras = {{"raw", " &lt;raw&gt; "},
                                                                   {"date", "<raw>"}};
  EXPECT_EQ(rows[0].extras, extras);
}

TEST(SiteRows, TheLinkOfAHashField) {
  const std::string hex(40, 'a');
  EXPECT_EQ(row_magnet(hex), std::string(kMagnetPrefix) + hex);
  EXPECT_EQ(row_magnet(""), std::string(kMagnetPrefix));
  EXPECT_EQ(row_magnet("magnet:?xt=urn:btih:" + hex + "&tr=x"),
            std::string(kMagnetPrefix) + hex + "&tr=x");
  EXPECT_EQ(row_magnet("magnet:?xt=urn:btih:short"), std::string(kMagnetPrefix));
}

}  // namespace
}  // namespace korvane
