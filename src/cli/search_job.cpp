#include "cli/search_job.h"

#include <unistd.h>

#include <ctime>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/cli_observer.h"
#include "cli/exit_status.h"
#include "cli/library_jobs.h"
#include "cli/progress_line.h"
#include "cli/result_output.h"
#include "cli/row_stream.h"
#include "cli/standard_output.h"
#include "cli/swarm_jobs.h"
#include "cli/swarm_output.h"
#include "engine/engine_hosts.h"
#include "engine/host_memory.h"
#include "search/engine_health.h"
#include "text/printable.h"
#include "torrent/output_format.h"
#include "torrent/row_merger.h"
#include "user/user_settings.h"

namespace korvane::cli {
namespace {

void print_set_up_hint(const SearchEngine& engine) {
  std::cerr << printable(engine.label) << " 还没有设置站点地址（" << printable(engine.host)
            << "）。\n"
            << "用 --host N=主机名[:端口] 指定，或写入 " << settings_path()
            << "；想先看看效果，可以用 --demo。\n";
}

// The engines chosen whose site is set up; those left out are said when
// several were chosen.
std::vector<size_t> ready_engines(const SiteSearch& search) {
  std::vector<size_t> ready;
  for (size_t index : search.chosen) {
    if (!is_placeholder_host(search.engines[index].host)) {
      ready.push_back(index);
    } else if (search.chosen.size() > 1) {
      std::cerr << printable(search.engines[index].label) << " 还没有设置站点地址，已跳过\n";
    }
  }
  return ready;
}

// With -f jsonl rows go out as the search goes; a merged list of several
// engines waits for all of them, since a row's sources may still grow. Rows
// to be checked wait for their checks, rows to be sent for the end.
std::unique_ptr<RowStream> row_stream(const SiteSearch& search, OutputFormat format,
                                      InterruptWatch& interrupts) {
  if (format != OutputFormat::kJsonl || search.chosen.size() > 1 || search.swarm.rows > 0 ||
      search.send != nullptr) {
    return nullptr;
  }
  return std::make_unique<RowStream>(search.filter, [&interrupts] { interrupts.output_closed(); });
}

// Keeps, for the next search, the host each engine's first page came from
// (HostMemory::note_answer); a memory that cannot be written is said once.
void remember_answering_hosts(HostMemory& memory,
                              const std::vector<std::unique_ptr<SearchRun>>& runs) {
  for (const auto& run : runs) {
    if (Status s = memory.note_answer(run->engine(), run->answered_host()); !s) {
      std::cerr << "korvane-search: " << printable(s.message()) << '\n';
      return;
    }
  }
}

// One search of the ready engines, in three steps called in turn: run(),
// merge() and finish().
class SearchJob {
 public:
  SearchJob(const SiteSearch& search, std::vector<size_t> ready, InterruptWatch& interrupts);

  // Searches every ready engine at once, each with its own probe and pool,
  // until all have ended or are cancelled; with a row stream, the rows go
  // out as they come.
  void run();
  // The rows of every engine: engine by engine, each in page order, so that
  // the same sites give the same list; a row of one engine names no source.
  ResultTable merge();
  // The end of the search: the library, the rows written, the engines'
  // health, the rows sent. Returns the exit status.
  int finish(ResultTable rows);

 private:
  // The library's end of this search; a library that failed is said.
  void finish_library();
  // Whether the search found anything, before filtering.
  bool found(const ResultTable& rows) const;
  // The swarm checks the rows show: those of --swarm-rows made now and,
  // with a library, those kept from earlier checks for the rest.
  std::vector<std::optional<SwarmResult>> row_checks(const ResultTable& rows);
  // The rows on standard output, with the checks' columns when any row has
  // a check.
  void write_rows(const ResultTable& rows, const std::vector<EngineHealth>& health);

  const SiteSearch& search_;
  const std::vector<size_t> ready_;
  InterruptWatch& interrupts_;
  const bool several_;  // several engines chosen: the rows name their sources
  const bool stdout_terminal_;
  const OutputFormat format_;
  std::unique_ptr<RowStream> stream_;  // none when the rows wait for the end
  ProgressLine line_;
  std::vector<std::unique_ptr<CliObserver>> observers_;
  std::vector<std::unique_ptr<SearchRun>> runs_;
};

SearchJob::SearchJob(const SiteSearch& search, std::vector<size_t> ready,
                     InterruptWatch& interrupts)
    : search_(search),
      ready_(std::move(ready)),
      interrupts_(interrupts),
      several_(search.chosen.size() > 1),
      stdout_terminal_(isatty(STDOUT_FILENO)),
      format_(output_format(search.options, stdout_terminal_)),
      stream_(row_stream(search, format_, interrupts)),
      line_(ready_.size(), !search.options.quiet && isatty(STDERR_FILENO)) {}

void SearchJob::run() {
  // What the stream wrote is all there is to say: the search need not keep
  // its rows for the end.
  SearchOptions run_options = search_.search_options;
  if (stream_) run_options.keep_rows = false;
  const PageFetcher fetcher = web_page_fetcher(search_.proxy);
  // The host that answered the last search is tried first; the demo's are
  // never remembered.
  HostMemory memory(search_.options.demo ? "" : host_memory_path());
  if (!memory.problem().empty())
    std::cerr << "korvane-search: " << printable(memory.problem()) << '\n';
  const std::string& keyword = search_.options.keyword;
  for (size_t i = 0; i < ready_.size(); ++i) {
    const SearchEngine& engine = search_.engines[ready_[i]];
    observers_.push_back(std::make_unique<CliObserver>(line_, i, engine.label, search_.library,
                                                       keyword, stream_.get()));
    runs_.push_back(std::make_unique<SearchRun>(memory.ordered(engine), keyword, *observers_.back(),
                                                run_options, fetcher));
  }
  interrupts_.watch([this] {
    for (auto& run : runs_) run->cancel();
  });
  for (auto& run : runs_) run->start();
  for (auto& run : runs_) run->wait();
  interrupts_.finish();
  line_.clear();
  remember_answering_hosts(memory, runs_);
  if (stream_) stream_->write_rest();
}

ResultTable SearchJob::merge() {
  std::vector<std::string> labels;
  for (const auto& run : runs_) labels.push_back(run->engine().label);
  RowMerger merger(labels);
  for (size_t i = 0; i < runs_.size(); ++i) merger.add(i, runs_[i]->take_rows());
  ResultTable rows = merger.take_rows();
  if (!several_) {
    for (ResultRow& row : rows) row.sources.clear();
  }
  return rows;
}

int SearchJob::finish(ResultTable rows) {
  finish_library();
  std::vector<EngineHealth> health;
  for (const auto& run : runs_) health.push_back(run->health());
  if (output_closed) return kExitOutputClosed;
  if (!found(rows) && !interrupts_.interrupted()) {
    write_health_table(search_.options, health);
    std::cerr << printable_lines(no_rows_message(health, "\n")) << '\n';
    return kExitNoHits;
  }
  const RowFilter& filter = search_.filter;
  std::erase_if(rows, [&filter](const ResultRow& row) { return !filter.matches(row); });
  // What the stream wrote is all the output: it has neither checks nor rows
  // to send.
  if (!stream_) write_rows(rows, health);
  const int status = output_status(interrupts_.interrupted() ? interrupts_.exit_status() : 0);
  // After the rows, where a reader of the terminal sees it last.
  if (status != kExitOutputClosed) write_health_table(search_.options, health);
  return after_sending(status, search_.send, rows, search_.options.quiet, interrupts_);
}

void SearchJob::finish_library() {
  LibraryWriter* library = search_.library;
  if (library == nullptr) return;
  library->finish_search(search_.options.keyword, search_.library_max_rows);
  library->flush();
  if (Status s = library->status(); !s) {
    std::cerr << "korvane-search: " << printable(s.message()) << "；这次的结果未能全部存入本地库\n";
  }
}

bool SearchJob::found(const ResultTable& rows) const {
  return stream_ ? stream_->rows_seen() > 0 : !rows.empty();
}

std::vector<std::optional<SwarmResult>> SearchJob::row_checks(const ResultTable& rows) {
  std::vector<std::optional<SwarmResult>> checks;
  if (search_.swarm.rows > 0 && !interrupts_.interrupted()) {
    checks = check_rows(rows, search_.swarm.rows, search_.swarm.settings, search_.options.quiet,
                        interrupts_);
  }
  // The rows not checked now show what earlier checks found.
  if (search_.library != nullptr) {
    keep_checks(checks, search_.library);
    const std::vector<std::optional<SwarmResult>> kept = kept_checks(rows);
    checks.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      if (!checks[i]) checks[i] = kept[i];
    }
  }
  return checks;
}

void SearchJob::write_rows(const ResultTable& rows, const std::vector<EngineHealth>& health) {
  const long long checks_began = std::time(nullptr);
  // The columns point into the checks.
  const std::vector<std::optional<SwarmResult>> checks = row_checks(rows);
  const ExtraColumns columns = swarm_columns(checks, checks_began, std::time(nullptr));
  const bool checked = search_.swarm.rows > 0 || any_checked(checks);
  write_result(search_.options, rows, health, format_, stdout_terminal_, several_,
               checked ? &columns : nullptr);
}

}  // namespace

int search(const SiteSearch& search, InterruptWatch& interrupts) {
  std::vector<size_t> ready = ready_engines(search);
  if (ready.empty()) {
    print_set_up_hint(search.engines[search.chosen.front()]);
    return kExitNotSetUp;
  }
  SearchJob job(search, std::move(ready), interrupts);
  job.run();
  ResultTable rows = job.merge();
  return job.finish(std::move(rows));
}

}  // namespace korvane::cli
