// One list from the rows of several engines: a torrent (by row_key) is
// listed once, with the engines that gave it as its sources, in engine order.
#ifndef KORVANE_TORRENT_ROW_MERGER_H_
#define KORVANE_TORRENT_ROW_MERGER_H_

#include <string>
#include <unordered_map>
#include <vector>

#include "torrent/result_row.h"

namespace korvane {

class RowMerger {
 public:
  // `engine_labels` in engine order.
  explicit RowMerger(std::vector<std::string> engine_labels);

  // Adds the rows of engine `engine` (an index into the labels): a row of a
  // new key is appended with that engine as its source (its texts are the
  // first engine's that gave it); a known key gets the engine added to its
  // row's sources and the trackers of its link that the row's link lacks.
  // A row without a hash is always appended. Returns the number of rows
  // appended. Pass the rows with
  // std::move when they are not needed afterwards: new rows are moved in.
  size_t add(size_t engine, ResultTable rows);

  const ResultTable& rows() const { return rows_; }
  ResultTable take_rows() { return std::move(rows_); }

 private:
  std::vector<std::string> labels_;
  ResultTable rows_;
  std::unordered_map<std::string, size_t> index_;  // row_key to row
};

}  // namespace korvane

#endif  // KORVANE_TORRENT_ROW_MERGER_H_
