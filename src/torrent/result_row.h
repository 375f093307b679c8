// One search hit and the core's table of hits.
#ifndef KORVANE_TORRENT_RESULT_ROW_H_
#define KORVANE_TORRENT_RESULT_ROW_H_

#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane {

inline constexpr std::string_view kMagnetPrefix = "magnet:?xt=urn:btih:";

// Texts exactly as the page had them: no trimming, no entity decoding.
struct ResultRow {
  std::string name;    // column 0 "名称"
  std::string size;    // column 1 "大小", as the site printed it
  std::string magnet;  // column 2 "磁力链接": kMagnetPrefix + the page's hash
  // Further fields an engine names (a date, a popularity), in the order its
  // definition gives; shown by the command line's json, not in the window.
  std::vector<std::pair<std::string, std::string>> extras{};
  // The engines that gave the row, in engine order, in a search of several
  // engines; empty in a search of one.
  std::vector<std::string> sources{};

  // Column 0, 1 or 2; any other column reads as the empty text.
  const std::string& column(int index) const;
  bool operator==(const ResultRow&) const = default;
};

using ResultTable = std::vector<ResultRow>;

// The row's sources as one text: "引擎1、引擎3".
std::string sources_text(const ResultRow& row);

// Adds `labels[engine]` to `sources` (a row's sources, in engine order),
// keeping engine order: before the first source of a later engine, a source
// that is none of `labels` counting as later than all. False, with
// `sources` unchanged, when the label is there already.
bool add_source_in_engine_order(std::vector<std::string>& sources,
                                const std::vector<std::string>& labels, size_t engine);

// For test failures: the row's texts, quoted.
void PrintTo(const ResultRow& row, std::ostream* out);

// Keeps the first row of each distinct text in `column` (exact bytes, letter
// case counting) and drops later repeats; the order of the rest is kept.
void remove_duplicate_rows(ResultTable& rows, int column);

}  // namespace korvane

#endif  // KORVANE_TORRENT_RESULT_ROW_H_
