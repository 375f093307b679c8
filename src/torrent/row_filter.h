// The filter of a result list: words a row's name must hold, words it must
// not hold, a range its size must fall in, and how many seeders a check of
// its swarm must have found. Read from what a user types
// into a list's filter line, or built from the command line's options.
#ifndef KORVANE_TORRENT_ROW_FILTER_H_
#define KORVANE_TORRENT_ROW_FILTER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "torrent/result_row.h"

namespace korvane {

class RowFilter {
 public:
  // Reads a filter line. Words are separated by white space; a word after
  // "-" must not be in the name; ">1GB", ">= 1GB", "<4GB", "<=4GB" and
  // "500MB-4GB" set the size range (a unit-less number counts bytes);
  // "做种>N" (also "做种>=N", "做种 > N") asks for more than N seeders (at
  // least N). Any other word must be in the name. Matching ignores letter case and the
  // difference between full-width and half-width forms.
  static RowFilter parse(std::string_view line);

  void include_word(std::string_view word);
  void exclude_word(std::string_view word);
  void set_min_bytes(double bytes) { min_bytes_ = bytes; }
  void set_max_bytes(double bytes) { max_bytes_ = bytes; }
  // The fewest seeders a row may have.
  void set_min_seeders(int seeders) { min_seeders_ = seeders; }

  // True when the filter lets every row through.
  bool empty() const;

  // True when `row` passes; `seeders` are those a check of the row's swarm
  // found, -1 when unknown (not checked, or no count came). A row whose size
  // cannot be read fails any size range; one of unknown seeders fails any
  // seeders condition. Thread-safe (const).
  bool matches(const ResultRow& row, int seeders = -1) const;
  // The same test on a name already folded (fold_for_matching) and a size
  // already read (size_in_bytes), for callers that keep them.
  bool matches_folded(std::string_view folded_name, std::optional<double> size_bytes,
                      int seeders = -1) const;
  // True when the filter looks at the seeders.
  bool needs_seeders() const { return min_seeders_.has_value(); }

  const std::vector<std::string>& included() const { return include_; }
  const std::vector<std::string>& excluded() const { return exclude_; }
  std::optional<double> min_bytes() const { return min_bytes_; }
  std::optional<double> max_bytes() const { return max_bytes_; }
  std::optional<int> min_seeders() const { return min_seeders_; }

 private:
  std::vector<std::string> include_;  // folded
  std::vector<std::string> exclude_;  // folded
  std::optional<double> min_bytes_;
  std::optional<double> max_bytes_;
  std::optional<int> min_seeders_;
};

}  // namespace korvane

#endif  // KORVANE_TORRENT_ROW_FILTER_H_
