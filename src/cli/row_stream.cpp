#include "cli/row_stream.h"

#include <cerrno>
#include <iostream>

#include "cli/standard_output.h"
#include "torrent/output_format.h"
#include "torrent/row_key.h"

namespace korvane::cli {

void RowStream::page_rows(int page, const ResultTable& rows) {
  std::lock_guard lock(mutex_);
  ResultTable& pending = pending_[page];
  pending.insert(pending.end(), rows.begin(), rows.end());
}

void RowStream::page_done(int page) {
  std::lock_guard lock(mutex_);
  done_.insert(page);
  while (done_.contains(next_)) {
    write(next_);
    done_.erase(next_);
    ++next_;
  }
}

void RowStream::write_rest() {
  std::lock_guard lock(mutex_);
  while (!pending_.empty()) write(pending_.begin()->first);
}

size_t RowStream::rows_seen() {
  std::lock_guard lock(mutex_);
  return rows_seen_;
}

void RowStream::write(int page) {
  auto it = pending_.find(page);
  if (it == pending_.end()) return;
  ResultTable rows;
  for (ResultRow& row : it->second) {
    if (!first_of_its_key(seen_, row)) continue;
    ++rows_seen_;
    if (filter_.matches(row)) rows.push_back(std::move(row));
  }
  pending_.erase(it);
  if (gone_) return;
  write_rows(std::cout, rows, OutputFormat::kJsonl, 0, false);
  std::cout.flush();
  if (!std::cout && note_output_closed(errno)) {
    gone_ = true;
    closed_();
  }
}

}  // namespace korvane::cli
