#include "demo/demo_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "engine/engine_catalogue.h"
#include "engine/search_engine.h"
#include "text/text_utils.h"
#include "torrent/info_hash.h"
#include "web/regex_object.h"
#include "web/text_encoding.h"

namespace korvane {
namespace {

std::string ascii_upper_for_test(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Engines 1 to 3 play GBK sites whose readers are the built-in definitions.
constexpr int kGbkEngines = 3;

const SearchEngine& engine(int number) { return builtin_engines().at(number - 1); }

// The path part of the address the catalogue builds.
std::string path_of(int engine_number, std::string_view keyword, int page) {
  const std::string url = page_address(engine(engine_number), keyword, page);
  const std::string prefix = "http://" + engine(engine_number).host;
  return url.substr(prefix.size());
}

struct TargetCase {
  std::string target;
  std::optional<DemoPageRequest> expected;
};

TEST(ParseDemoTarget, ReadsEachEnginesLayout) {
  const TargetCase cases[] = {
      {"/list/abc-s1d-3.html", DemoPageRequest{1, "abc", 3}},
      {"/search/abc/3-1.html", DemoPageRequest{2, "abc", 3}},
      {"/search/abc_ctime_3.html", DemoPageRequest{3, "abc", 3}},
      {"/search/%B5%E7%D3%B0_ctime_12.html?from=x", DemoPageRequest{3, "电影", 12}},
      // The last separator ends the keyword; unreserved "-" and "_" arrive raw.
      {"/list/a-s1d-b-s1d-12.html", DemoPageRequest{1, "a-s1d-b", 12}},
      {"/search/a_ctime_b_ctime_7.html", DemoPageRequest{3, "a_ctime_b", 7}},
      {"/search/a_ctime_1.html/2-1.html", DemoPageRequest{2, "a_ctime_1.html", 2}},
      {"/search/x_ctime_1-1.html", std::nullopt},
      // Engine 2's keyword holds no raw "/"; an encoded one is part of it.
      {"/search/a%2Fb/2-1.html", DemoPageRequest{2, "a/b", 2}},
      {"/search/a/b/2-1.html", std::nullopt},
      {"/list/-s1d-1.html", std::nullopt},
      {"/list/abc-s1d-0.html", std::nullopt},
      {"/list/abc-s1d-01.html", std::nullopt},
      {"/list/abc-s1d-1x.html", std::nullopt},
      {"/list/abc-s1d-99999999.html", std::nullopt},
      {"/search/%ZZ/1-1.html", std::nullopt},
      {"/search/ab%4_ctime_1.html", std::nullopt},
      {"/search/abc.html", std::nullopt},
      {"/", std::nullopt},
  };
  for (const TargetCase& c : cases) {
    EXPECT_EQ(parse_demo_target(c.target), c.expected) << c.target;
  }
}

// Engine 4's offsets: the page they start, and 404 for any offset that is not
// a page's first row.
TEST(ParseDemoTarget, ReadsEngine4sQuery) {
  const TargetCase cases[] = {
      {"/search?q=abc&offset=0", DemoPageRequest{4, "abc", 1}},
      {"/search?q=abc&offset=10", DemoPageRequest{4, "abc", 2}},
      {"/search?offset=20&q=%E7%94%B5%E5%BD%B1", DemoPageRequest{4, "电影", 3}},
      {"/search?q=a+b%2Bc%26d&offset=0", DemoPageRequest{4, "a b+c&d", 1}},
      {"/search?lang=zh&q=abc&offset=0&x", DemoPageRequest{4, "abc", 1}},
      {"/search?q=abc&offset=9999990", DemoPageRequest{4, "abc", kDemoMaxPage}},
      {"/search?q=abc&offset=10000000", std::nullopt},
      {"/search?q=abc&offset=99999999999", std::nullopt},
      {"/search?q=abc&offset=15", std::nullopt},
      {"/search?q=abc&offset=-10", std::nullopt},
      {"/search?q=abc&offset=010", std::nullopt},
      {"/search?q=abc&offset=00", std::nullopt},
      {"/search?q=abc&offset=1e1", std::nullopt},
      {"/search?q=abc&offset=", std::nullopt},
      {"/search?q=abc", std::nullopt},
      {"/search?offset=0", std::nullopt},
      {"/search?q=&offset=0", std::nullopt},
      {"/search?q=abc&q=abd&offset=0", std::nullopt},
      {"/search?q=abc&offset=0&offset=10", std::nullopt},
      {"/search?q=%FF&offset=0", std::nullopt},
      {"/search?q=%E7%94&offset=0", std::nullopt},
      {"/search?q=%ZZ&offset=0", std::nullopt},
      {"/search", std::nullopt},
      {"/search?", std::nullopt},
      {"/search/?q=abc&offset=0", std::nullopt},
  };
  for (const TargetCase& c : cases) {
    EXPECT_EQ(parse_demo_target(c.target), c.expected) << c.target;
  }
}

TEST(ParseDemoTarget, ReadsBackEveryAddressTheCatalogueBuilds) {
  // Every demo engine that has a built-in definition.
  const int engines = std::min(kDemoEngineCount, static_cast<int>(builtin_engines().size()));
  for (const char* keyword : {"ubuntu", "电影", "a/b?c#d%e f", "x-s1d-5", "电影_ctime_2", "../..",
                              "한국 드라마", "1-1.html"}) {
    for (int e = 1; e <= engines; ++e) {
      const std::string path = path_of(e, keyword, 7);
      EXPECT_EQ(parse_demo_target(path), (DemoPageRequest{e, keyword, 7})) << path;
    }
  }
}

TEST(DemoPageCount, TenRowsAPageInEachEnginesRule) {
  struct {
    int engine, hits, pages, last_rows;
  } cases[] = {{1, 137, 14, 7}, {2, 95, 10, 5}, {1, 9, 1, 9},  {2, 10, 2, 0}, {1, 140, 15, 0},
               {3, 64, 7, 4},   {3, 10, 1, 10}, {3, 11, 2, 1}, {1, 0, 0, 0},  {3, -1, 0, 0},
               {4, 83, 9, 3},   {4, 80, 8, 10}, {4, 1, 1, 1},  {4, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "engine " << c.engine << " hits " << c.hits);
    EXPECT_EQ(demo_page_count(c.engine, c.hits), c.pages);
    EXPECT_EQ(demo_rows_on_page(c.engine, c.hits, c.pages), c.last_rows);
    EXPECT_EQ(demo_rows_on_page(c.engine, c.hits, c.pages + 1), 0);
    if (c.pages > 1) {
      EXPECT_EQ(demo_rows_on_page(c.engine, c.hits, 1), kDemoRowsPerPage);
    }
  }
}

bool is_hex40(const std::string& text) {
  return text.size() == 40 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// "1.5 GB" -> {"GB", true}; {"", false} for a text that is no size.
std::pair<std::string, bool> size_unit(const std::string& size) {
  const size_t unit = size.find_first_not_of("0123456789. ");
  if (unit == 0 || unit == std::string::npos) return {"", false};
  const std::string number = size.substr(0, unit);
  const bool spaced = number.back() == ' ';
  if (number.find(' ') != (spaced ? number.size() - 1 : std::string::npos)) return {"", false};
  return {size.substr(unit), spaced};
}

TEST(DemoHit, DeterministicVariedAndRepeating) {
  std::set<std::string> units, hashes;
  bool spaced = false, unspaced = false;
  for (int i = 0; i < 300; ++i) {
    const DemoHit hit = demo_hit(1, "电影", i);
    EXPECT_TRUE(is_hex40(hit.hash)) << hit.hash;
    EXPECT_EQ(demo_hit(1, "电影", i).name("电影"), hit.name("电影"));
    EXPECT_EQ(demo_hit(1, "电影", i).hash, hit.hash);
    const auto [unit, with_space] = size_unit(hit.size);
    units.insert(unit);
    (with_space ? spaced : unspaced) = true;
    if (demo_hit_is_repeat(i)) {
      EXPECT_EQ(hit.hash, demo_hit(1, "电影", i - 12).hash);
      EXPECT_EQ(hit.size, demo_hit(1, "电影", i - 12).size);
    } else {
      EXPECT_TRUE(hashes.insert(hit.hash).second) << "hit " << i;
    }
  }
  EXPECT_EQ(units, (std::set<std::string>{"B", "KB", "MB", "GB", "TB"}));
  EXPECT_TRUE(spaced && unspaced);
  EXPECT_NE(demo_hit(1, "电影", 0).hash, demo_hit(2, "电影", 0).hash);
  EXPECT_NE(demo_hit(1, "电影", 0).hash, demo_hit(1, "电视", 0).hash);
}

// Some torrents are on every engine, each printing the hash its own way:
// lower-case hex, upper-case hex, base 32. The others are each engine's own.
TEST(DemoHit, SharedHitsAreOneTorrentInThreeForms) {
  int shared = 0;
  for (int i = 0; i < 40; ++i) {
    const DemoHit a = demo_hit(1, "电影", i), b = demo_hit(2, "电影", i),
                  c = demo_hit(3, "电影", i);
    const bool same = normalize_info_hash(a.hash) == normalize_info_hash(b.hash) &&
                      normalize_info_hash(b.hash) == normalize_info_hash(c.hash);
    EXPECT_EQ(same, demo_hit_is_shared(i)) << i;
    if (!demo_hit_is_shared(i)) continue;
    ++shared;
    EXPECT_EQ(a.name("电影"), c.name("电影"));
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(b.hash, ascii_upper_for_test(a.hash));
    EXPECT_EQ(c.hash.size(), 32u);
  }
  EXPECT_GT(shared, 0);
}

TEST(DemoPage, LineEndsAndCharsetAsEachSiteWritesThem) {
  for (int e = 1; e <= kGbkEngines; ++e) {
    const std::string page = demo_page(e, "电影", 1, 25);
    EXPECT_EQ(declared_charset(page), "gbk") << e;
    EXPECT_NE(page.find(utf8_to_gbk("电影")), std::string::npos) << e;
    size_t lf = 0, crlf = 0;
    for (size_t i = 0; i < page.size(); ++i) {
      if (page[i] != '\n') continue;
      ++lf;
      if (i > 0 && page[i - 1] == '\r') ++crlf;
    }
    EXPECT_GT(lf, 20u);
    EXPECT_EQ(crlf, e == 3 ? 0u : lf) << e;
  }
}

// Markup in a keyword is written as character references: the layout holds
// and each row keeps its name (read back as the keyword, its line break a
// space), size and hash.
TEST(DemoPage, MarkupInTheKeywordCannotBreakTheLayout) {
  const std::string keyword = "a\"<b>'&</span>\n<x";
  for (int e = 1; e <= kGbkEngines; ++e) {
    const ResultTable rows =
        parse_result_page(engine(e), decode_page(demo_page(e, keyword, 2, 25)));
    ASSERT_EQ(rows.size(), 10u) << e;
    for (size_t i = 0; i < rows.size(); ++i) {
      const DemoHit hit = demo_hit(e, keyword, 10 + static_cast<int>(i));
      EXPECT_NE(rows[i].name.find("a\"<b>'&</span> <x"), std::string::npos) << rows[i].name;
      EXPECT_EQ(rows[i].magnet, std::string(kMagnetPrefix) + hit.hash);
    }
  }
}

// Engine 4 lists the shared hits with engine 1's hash and its own hits with
// hashes of their own, but for a minority of removed torrents without any;
// every row of it names trackers, which no other engine's rows do.
TEST(DemoHit, Engine4SharesHashesRemovesSomeAndAddsTrackers) {
  int removed = 0, shared = 0;
  std::set<char> marks;
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE(testing::Message() << "hit " << i);
    const DemoHit own = demo_hit(4, "电影", i), first = demo_hit(1, "电影", i);
    const int original = demo_hit_is_repeat(i) ? i - 12 : i;
    EXPECT_EQ(own.hash.empty(), demo_hit_is_removed(original));
    removed += own.hash.empty();
    if (demo_hit_is_shared(i)) {
      ++shared;
      EXPECT_EQ(own.hash, first.hash);
      EXPECT_EQ(own.name("电影"), first.name("电影"));
      EXPECT_EQ(own.size, first.size);
    } else if (!own.hash.empty()) {
      EXPECT_TRUE(is_hex40(own.hash)) << own.hash;
      EXPECT_NE(normalize_info_hash(own.hash), normalize_info_hash(first.hash));
    }
    for (char mark : {'&', '\'', '\xA9'}) {  // U+00E9 ends in 0xA9
      if (own.name("电影").find(mark) != std::string::npos) marks.insert(mark);
    }
    EXPECT_GE(own.trackers.size(), 2u);
    EXPECT_LE(own.trackers.size(), 4u);
    for (const std::string& tracker : own.trackers) {
      EXPECT_TRUE(tracker.find(".invalid") != std::string::npos) << tracker;
    }
    EXPECT_TRUE(first.trackers.empty());
    EXPECT_EQ(demo_hit(4, "电影", i).trackers, own.trackers);
  }
  EXPECT_GT(shared, 0);
  EXPECT_GT(removed, 0);
  EXPECT_LT(removed, 100 / 5);
  EXPECT_EQ(marks.size(), 3u) << "names with \"&\", \"'\" and \"é\"";
}

TEST(DemoMagnetLink, EveryValuePercentEncoded) {
  DemoHit hit;
  hit.name_before = "[高清]";
  hit.name_after = " Tom & Jerry's Café";
  hit.hash = "0123456789abcdef0123456789abcdef01234567";
  hit.trackers = {"udp://tracker.alpha.invalid:1337/announce",
                  "https://tracker.delta.invalid/announce"};
  EXPECT_EQ(demo_magnet_link(hit, "a+b"),
            "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"
            "&dn=%5B%E9%AB%98%E6%B8%85%5Da%2Bb%20Tom%20%26%20Jerry%27s%20Caf%C3%A9"
            "&tr=udp%3A%2F%2Ftracker.alpha.invalid%3A1337%2Fannounce"
            "&tr=https%3A%2F%2Ftracker.delta.invalid%2Fannounce");
  hit.hash.clear();
  EXPECT_EQ(demo_magnet_link(hit, "a+b"), "");
}

// ---- Engine 4's pages, read the way its definition reads them ---------------

// Each row is a match of the row pattern; each field is the first match of
// its pattern inside the row.
constexpr const char* kRowPattern = R"re(<tr class="torrent">[\s\S]*?</tr>)re";
constexpr const char* kNamePattern = R"re(<a class="name" href="[^"]*">([\s\S]*?)</a>)re";
constexpr const char* kSizePattern = R"re(<td class="size">([^<]*)</td>)re";
constexpr const char* kDatePattern = R"re(<td class="date">([^<]*)</td>)re";
constexpr const char* kLinkPattern = R"re(href="(magnet:\?xt=urn:btih:[^"]+)")re";
constexpr const char* kNextPattern = R"re(<a class="next" href="([^"]+)")re";

// Group 1 of the first match of `pattern` in `text`; "" without a match.
std::string first_group(const char* pattern, std::string_view text) {
  RegexObject regex;
  EXPECT_TRUE(regex.execute(pattern, text, false, true, false));
  return regex.group_text(1, 1);
}

// Runs of white space as one space, none at the ends.
std::string collapse_white_space(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (!is_ascii_white_space(c)) {
      out.push_back(c);
    } else if (!out.empty() && out.back() != ' ') {
      out.push_back(' ');
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Markup as a browser shows it: tags left out, the references engine 4
// writes decoded, white space collapsed.
std::string shown_text(std::string_view html) {
  std::string text;
  for (size_t i = 0; i < html.size(); ++i) {
    if (html[i] != '<') {
      text.push_back(html[i]);
    } else if ((i = html.find('>', i)) == std::string_view::npos) {
      break;
    }
  }
  for (const auto& [from, to] :
       {ReplacePair{"&lt;", "<"}, ReplacePair{"&gt;", ">"}, ReplacePair{"&quot;", "\""},
        ReplacePair{"&#39;", "'"}, ReplacePair{"&#10;", "\n"}, ReplacePair{"&eacute;", "é"},
        ReplacePair{"&amp;", "&"}}) {
    text = replace_all(text, from, to);
  }
  return collapse_white_space(text);
}

struct Engine4Row {
  std::string name, size, date;
  std::string link;  // "&amp;" read as "&"; "" for a removed torrent
  bool operator==(const Engine4Row&) const = default;
};

struct Engine4Page {
  std::vector<Engine4Row> rows;
  std::vector<std::string> raw_names;  // the name links' text as written
  std::string next;                    // "&amp;" read as "&"; "" on the last page
};

Engine4Page read_engine4_page(std::string_view page) {
  Engine4Page out;
  RegexObject rows;
  EXPECT_TRUE(rows.execute(kRowPattern, page));
  for (int i = 1; i <= rows.match_count(); ++i) {
    const std::string_view row = rows.group_view(i, 0);
    out.raw_names.push_back(first_group(kNamePattern, row));
    out.rows.push_back({shown_text(out.raw_names.back()), first_group(kSizePattern, row),
                        first_group(kDatePattern, row),
                        replace_all(first_group(kLinkPattern, row), "&amp;", "&")});
  }
  out.next = replace_all(first_group(kNextPattern, page), "&amp;", "&");
  return out;
}

Engine4Row expected_engine4_row(std::string_view keyword, int index) {
  const DemoHit hit = demo_hit(4, keyword, index);
  return {collapse_white_space(hit.name(keyword)), hit.size, hit.date,
          demo_magnet_link(hit, keyword)};
}

// Pages by offset: ten rows each, the last page's remainder, then pages with
// no rows; a next link on every page but the last.
TEST(DemoEngine4Page, RowsAndNextLinkOfEachPage) {
  const struct {
    int hits, page, rows;
    std::string next;
  } cases[] = {
      {83, 1, 10, "/search?q=%E7%94%B5%E5%BD%B1&offset=10"},
      {83, 5, 10, "/search?q=%E7%94%B5%E5%BD%B1&offset=50"},
      {83, 8, 10, "/search?q=%E7%94%B5%E5%BD%B1&offset=80"},
      {83, 9, 3, ""},
      {83, 10, 0, ""},
      {83, 500, 0, ""},
      {80, 8, 10, ""},
      {10, 1, 10, ""},
      {0, 1, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hits << " hits, page " << c.page);
    const Engine4Page page = read_engine4_page(demo_page(4, "电影", c.page, c.hits));
    ASSERT_EQ(static_cast<int>(page.rows.size()), c.rows);
    for (int i = 0; i < c.rows; ++i) {
      EXPECT_EQ(page.rows[static_cast<size_t>(i)],
                expected_engine4_row("电影", (c.page - 1) * kDemoRowsPerPage + i))
          << "row " << i;
    }
    EXPECT_EQ(page.next, c.next);
  }
}

// No page tells how many hits there are: a page is the same for any count
// that gives a page after it.
TEST(DemoEngine4Page, PrintsNoTotal) {
  for (int page : {1, 3}) {
    EXPECT_EQ(demo_page(4, "电影", page, 83), demo_page(4, "电影", page, 5000)) << page;
  }
}

// The charset comes from the HTTP header alone: the page is UTF-8 and names
// none; engines 1 to 3 stay GBK.
TEST(DemoEngine4Page, Utf8WithoutDeclaration) {
  const std::string page = demo_page(4, "电影", 1, 83);
  EXPECT_EQ(demo_page_content_type(4), std::string("text/html; charset=utf-8"));
  EXPECT_TRUE(is_valid_utf8(page));
  EXPECT_EQ(declared_charset(page), "");
  EXPECT_EQ(find_ignoring_ascii_case(page, "charset"), std::string::npos);
  EXPECT_NE(page.find("<b>电影</b>"), std::string::npos);
  EXPECT_EQ(page.find('\r'), std::string::npos);
  for (int e = 1; e <= kGbkEngines; ++e) {
    EXPECT_EQ(demo_page_content_type(e), std::string("text/html; charset=gbk")) << e;
  }
}

// Names with markup, references, blanks and line breaks; links with "&amp;"
// between percent-encoded values; removed torrents without a link.
TEST(DemoEngine4Page, WritesRowsAsSitesDo) {
  const std::string html = demo_page(4, "电影", 1, 83);
  EXPECT_NE(html.find("<a class=\"next\" href=\"/search?q=%E7%94%B5%E5%BD%B1&amp;offset=10\">"
                      "下一页 &raquo;</a>"),
            std::string::npos);
  const Engine4Page page = read_engine4_page(html);
  ASSERT_EQ(page.rows.size(), 10u);
  std::string names;
  int broken = 0;
  for (const std::string& raw : page.raw_names) {
    EXPECT_TRUE(is_ascii_white_space(raw.front()) && is_ascii_white_space(raw.back())) << raw;
    broken += trim_ascii_white_space(raw).find('\n') != std::string_view::npos;
    names += raw;
  }
  EXPECT_GT(broken, 0);
  for (const char* written : {"<b>电影</b>", "&amp;", "&#39;", "&eacute;"}) {
    EXPECT_NE(names.find(written), std::string::npos) << written;
  }
  const std::string link_form =
      R"(^magnet:\?xt=urn:btih:[0-9a-f]{40}&dn=[A-Za-z0-9%._~-]+)"
      R"((&tr=(udp|https?)%3A%2F%2F[a-z.]+\.invalid(%3A[0-9]+)?%2Fannounce){2,4}$)";
  for (size_t i = 0; i < page.rows.size(); ++i) {
    const bool removed = demo_hit_is_removed(static_cast<int>(i));
    EXPECT_EQ(page.rows[i].link.empty(), removed) << i;
    if (removed) continue;
    RegexObject form;
    ASSERT_TRUE(form.execute(link_form, page.rows[i].link, true));
    EXPECT_EQ(form.match_count(), 1) << page.rows[i].link;
  }
  EXPECT_NE(html.find("<td class=\"magnet\"><span class=\"gone\">已删除</span></td>"),
            std::string::npos);
}

// Whatever the keyword, the rows keep their fields and each next link reads
// back as the next page of the same keyword.
TEST(DemoEngine4Page, KeywordsSurviveRowsAndNextLinks) {
  for (const char* keyword :
       {"电影", "权力的游戏 第八季", "Amélie & Co", "a+b", "50%", "a\"<b>'&</span>\n<x"}) {
    for (int page = 1; page <= 8; page += 7) {
      SCOPED_TRACE(testing::Message() << keyword << " page " << page);
      const Engine4Page read = read_engine4_page(demo_page(4, keyword, page, 83));
      ASSERT_EQ(read.rows.size(), 10u);
      for (size_t i = 0; i < read.rows.size(); ++i) {
        EXPECT_EQ(read.rows[i],
                  expected_engine4_row(keyword, (page - 1) * 10 + static_cast<int>(i)));
      }
      EXPECT_EQ(parse_demo_target(read.next), (DemoPageRequest{4, keyword, page + 1})) << read.next;
    }
  }
}

}  // namespace
}  // namespace korvane
