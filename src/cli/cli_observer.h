// What one engine's search tells korvane-search as it runs.
#ifndef KORVANE_CLI_CLI_OBSERVER_H_
#define KORVANE_CLI_CLI_OBSERVER_H_

#include <atomic>
#include <cstddef>
#include <string>

#include "cli/progress_line.h"
#include "cli/row_stream.h"
#include "library/library_writer.h"
#include "search/search_run.h"

namespace korvane::cli {

// Each page's rows also go to the library, when there is one, and to the
// row stream, when there is one.
class CliObserver : public SearchObserver {
 public:
  CliObserver(ProgressLine& line, size_t engine, std::string label, LibraryWriter* library,
              std::string keyword, RowStream* stream)
      : line_(line),
        engine_(engine),
        label_(std::move(label)),
        library_(library),
        keyword_(std::move(keyword)),
        stream_(stream) {}

  void on_rows(int page, const ResultTable& rows) override;
  void on_page_done(int page) override;
  void on_progress(const SearchProgress& p) override { line_.progress(engine_, p); }
  void on_page_cap(int wanted, int fetched) override;
  void on_finished(SearchOutcome outcome, const std::string&) override { outcome_ = outcome; }

  SearchOutcome outcome() const { return outcome_; }

 private:
  ProgressLine& line_;
  const size_t engine_;
  const std::string label_;
  LibraryWriter* const library_;
  const std::string keyword_;
  RowStream* const stream_;
  std::atomic<SearchOutcome> outcome_{SearchOutcome::kFinished};
};

}  // namespace korvane::cli

#endif  // KORVANE_CLI_CLI_OBSERVER_H_
