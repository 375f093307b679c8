// The progress of every engine of a search on one line of standard error.
#ifndef KORVANE_CLI_PROGRESS_LINE_H_
#define KORVANE_CLI_PROGRESS_LINE_H_

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "search/search_run.h"
#include "torrent/result_row.h"

namespace korvane::cli {

// The progress of every engine of a search, on one line of standard error
// while it is a terminal: pages of all engines, rows without repeats.
class ProgressLine {
 public:
  ProgressLine(size_t engines, bool show) : pages_(engines), show_(show) {}

  void rows(const ResultTable& rows);
  void progress(size_t engine, const SearchProgress& p);
  void clear();

 private:
  std::mutex mutex_;
  std::vector<SearchProgress> pages_;
  std::unordered_set<std::string> keys_;
  size_t fresh_rows_ = 0;  // rows without repeats, those without a hash each
  const bool show_;
};

}  // namespace korvane::cli

#endif  // KORVANE_CLI_PROGRESS_LINE_H_
