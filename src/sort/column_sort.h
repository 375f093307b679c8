// The ordering logic behind a click on a result list's column header: how
// size texts read as byte values, the order of names, the new row order of a
// table, and the direction each column sorts in next. Nothing here changes a
// row: the caller applies the returned order to its own list.
#ifndef KORVANE_SORT_COLUMN_SORT_H_
#define KORVANE_SORT_COLUMN_SORT_H_

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/size_text.h"
#include "torrent/result_row.h"

namespace korvane {

inline constexpr int kNameColumn = 0;
inline constexpr int kSizeColumn = 1;

// The order in which names sort "as text": the name's GB18030 bytes (GBK for
// every character GBK holds), compared byte by byte as unsigned values, letter
// case counting. This puts the common Chinese characters in pinyin order.
// Comparing two keys with std::string's operator< gives that order.
// Thread-safe.
std::string name_sort_key(std::string_view name);

// The row order that sorts `rows` by `column`: element i is the index in
// `rows` of the row that goes to place i. Thread-safe; `rows` is only read.
//  - Column 0 (name): by name_sort_key.
//  - Column 1 (size): by size_in_bytes; rows whose size cannot be read come
//    after all others, in both directions.
//  - Any other column: the rows' own order.
// The sort is stable in both directions: rows whose keys are equal keep their
// order in `rows`. Each row's key is computed once.
std::vector<size_t> sorted_order(const ResultTable& rows, int column, bool ascending);

// As above, but gives up and returns nothing once `*cancel` (when not null)
// reads true. The flag is looked at while the keys are computed, which is most
// of the work, and once more before returning; the comparison sort itself is
// not interrupted.
std::optional<std::vector<size_t>> sorted_order(const ResultTable& rows, int column, bool ascending,
                                                const std::atomic<bool>* cancel);

// The row order that sorts rows by a count (a check's seeders or leechers),
// given each row's count: unknown counts (negative) come after all others in
// both directions; stable in both directions.
std::vector<size_t> sorted_count_order(const std::vector<int>& counts, bool ascending);

// The direction of the next sort of each column, for the whole program and
// shared by all result lists: the first sort by a column is ascending, each
// later one turns the direction around. Names and sizes have one mark each;
// other columns have none. Not thread-safe: used from the UI thread only.
class SortDirections {
 public:
  // Turns the column's mark around and returns the direction to sort in now:
  // true for ascending. For a column other than 0 and 1 nothing changes and
  // the result is true.
  bool next_ascending(int column);

  // True when the last sort by the column was ascending; false before the
  // first sort and for columns other than 0 and 1.
  bool last_ascending(int column) const;

 private:
  bool name_ascending_ = false;
  bool size_ascending_ = false;
};

}  // namespace korvane

#endif  // KORVANE_SORT_COLUMN_SORT_H_
