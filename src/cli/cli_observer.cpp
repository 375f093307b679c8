#include "cli/cli_observer.h"

#include <cstdio>

#include "text/printable.h"

namespace korvane::cli {

void CliObserver::on_rows(int page, const ResultTable& rows) {
  line_.rows(rows);
  if (library_ != nullptr) library_->add(keyword_, label_, rows);
  if (stream_ != nullptr) stream_->page_rows(page, rows);
}

void CliObserver::on_page_done(int page) {
  if (stream_ != nullptr) stream_->page_done(page);
}

void CliObserver::on_page_cap(int wanted, int fetched) {
  std::fprintf(stderr, "%s: 结果共 %d 页，超过上限，只取前 %d 页\n", printable(label_).c_str(),
               wanted, fetched);
}

}  // namespace korvane::cli
