// A pattern that stays under the match limit in every call yet costs
// milliseconds per match, and result pages for it: "(?:(?:x+x+)+y|x+z)" tries
// every way of splitting a run of "x" in two before it takes "x+z".
#ifndef KORVANE_TESTING_SLOW_PATTERN_H_
#define KORVANE_TESTING_SLOW_PATTERN_H_

#include <cstdio>
#include <string>

namespace korvane::test_servers {

// The name pattern, as a definition file writes it (no character to escape in
// JSON).
inline constexpr char kSlowNamePattern[] = "<n>((?:(?:x+x+)+y|x+z))</n>";
// Size and hash patterns of the same rows.
inline constexpr char kSlowSizePattern[] = "<s>(.*?)</s>";
inline constexpr char kSlowHashPattern[] = "<h>(.*?)</h>";

// Row `i` of a page: a name of `x_count` "x" and a "z", a size and a hash of
// its own. With 22 "x" a match takes milliseconds; with 2 it is instant.
inline std::string slow_pattern_row(int i, int x_count) {
  char hash[41];
  std::snprintf(hash, sizeof hash, "%040x", i);
  return "<n>" + std::string(static_cast<size_t>(x_count), 'x') + "z</n><s>" +
         std::to_string(i % 9 + 1) + " GB</s><h>" + hash + "</h>\n";
}

// Rows `first` .. `first + quick + slow - 1`: `quick` instant ones, then
// `slow` that take milliseconds each.
inline std::string slow_pattern_rows(int first, int quick, int slow) {
  std::string rows;
  for (int i = 0; i < quick + slow; ++i) {
    rows += slow_pattern_row(first + i, i < quick ? 2 : 22);
  }
  return rows;
}

// The definition of an engine `label` whose name pattern is the slow one, on
// the site `host`: UTF-8 pages at "/s/{keyword}/{page}", a hit count between
// "共 " and " 条", ten hits a page.
inline std::string slow_pattern_definition(const std::string& label, const std::string& host) {
  return std::string(R"({"label": ")") + label + R"(", "host": ")" + host +
         R"(", "page_path": "/s/{keyword}/{page}", "keyword_encoding": "utf-8",
            "charset": "utf-8", "count": {"start": "共 ", "end": " 条"},
            "patterns": {"name": ")" +
         kSlowNamePattern + R"(", "size": ")" + kSlowSizePattern + R"(", "hash": ")" +
         kSlowHashPattern + R"("},
            "fields": {"name": {"pattern": "name", "group": 1},
                       "size": {"pattern": "size", "group": 1},
                       "hash": {"pattern": "hash", "group": 1}}})";
}

// Page `n` of that site for 25 hits: two quick rows of its own (hashes from
// n * 10000 on), and on page 2 `slow_rows` slow ones after them.
inline std::string slow_pattern_site_page(int n, int slow_rows) {
  return "<html><meta charset=\"utf-8\">共 25 条\n" +
         slow_pattern_rows(n * 10000, 2, n == 2 ? slow_rows : 0) + "</html>";
}

}  // namespace korvane::test_servers

#endif  // KORVANE_TESTING_SLOW_PATTERN_H_
