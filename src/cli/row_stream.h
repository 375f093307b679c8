// The rows of a search with -f jsonl and one engine, written as they come.
#ifndef KORVANE_CLI_ROW_STREAM_H_
#define KORVANE_CLI_ROW_STREAM_H_

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>

#include "torrent/result_row.h"
#include "torrent/row_filter.h"

namespace korvane::cli {

// With -f jsonl and one engine, rows go out while the search runs: a page's
// rows as soon as every page before it is done, each torrent once (the first
// time it comes), filtered; so the output is what the end of the search would
// print, in the same order. Called on the search's threads.
class RowStream {
 public:
  // `closed` is called (once, on a search thread) when standard output's
  // reader has gone away; nothing more is written then.
  RowStream(const RowFilter& filter, std::function<void()> closed)
      : filter_(filter), closed_(std::move(closed)) {}

  void page_rows(int page, const ResultTable& rows);
  void page_done(int page);
  // The pages that came after a page that never did (a cancelled search).
  void write_rest();
  // Torrents met so far, before filtering.
  size_t rows_seen();

 private:
  void write(int page);

  const RowFilter& filter_;
  const std::function<void()> closed_;
  bool gone_ = false;  // the reader went away
  std::mutex mutex_;
  std::map<int, ResultTable> pending_;
  std::set<int> done_;
  int next_ = 1;
  std::unordered_set<std::string> seen_;
  size_t rows_seen_ = 0;
};

}  // namespace korvane::cli

#endif  // KORVANE_CLI_ROW_STREAM_H_
