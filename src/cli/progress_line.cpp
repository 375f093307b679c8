#include "cli/progress_line.h"

#include <cstdio>

#include "torrent/row_key.h"

namespace korvane::cli {

void ProgressLine::rows(const ResultTable& rows) {
  if (!show_) return;
  std::lock_guard lock(mutex_);
  for (const ResultRow& row : rows) fresh_rows_ += first_of_its_key(keys_, row) ? 1 : 0;
}

void ProgressLine::progress(size_t engine, const SearchProgress& p) {
  std::lock_guard lock(mutex_);
  pages_[engine] = p;
  if (!show_) return;
  int done = 0, total = 0;
  for (const SearchProgress& each : pages_) {
    done += each.pages_done;
    total += each.pages_total;
  }
  if (total == 0) return;
  std::fprintf(stderr, "\r页 %d/%d · %zu 条\x1b[K", done, total, fresh_rows_);
  std::fflush(stderr);
}

void ProgressLine::clear() {
  std::lock_guard lock(mutex_);
  if (show_) std::fputs("\r\x1b[K", stderr);
}

}  // namespace korvane::cli
