#include "cli/search_job.h"

#include <unistd.h>

#include <ctime>
#include <iostream>
#include <memory>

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

}  // namespace

int search(const CliOptions& options, const RowFilter& filter, const SearchOptions& search_options,
           const std::string& proxy, const EngineCatalogue& engines, std::vector<size_t> chosen,
           LibraryWriter* library, long long library_max_rows, InterruptWatch& interrupts,
           const SwarmRowsCheck& swarm, const SendRows* send) {
  // Engines whose site is not set up are left out, and said so.
  std::vector<size_t> ready;
  for (size_t index : chosen) {
    if (!is_placeholder_host(engines[index].host)) {
      ready.push_back(index);
    } else if (chosen.size() > 1) {
      std::cerr << printable(engines[index].label) << " 还没有设置站点地址，已跳过\n";
    }
  }
  if (ready.empty()) {
    print_set_up_hint(engines[chosen.front()]);
    return kExitNotSetUp;
  }
  const bool several = chosen.size() > 1;
  const bool stdout_terminal = isatty(STDOUT_FILENO);
  const OutputFormat format = output_format(options, stdout_terminal);

  // With -f jsonl rows go out as the search goes; a merged list of several
  // engines waits for all of them, since a row's sources may still grow.
  std::unique_ptr<RowStream> stream;
  // Rows to be checked wait for their checks.
  // Rows to be sent wait for the end too.
  if (format == OutputFormat::kJsonl && !several && swarm.rows == 0 && send == nullptr) {
    stream = std::make_unique<RowStream>(filter, [&interrupts] { interrupts.output_closed(); });
  }
  // What the stream wrote is all there is to say: the search need not keep
  // its rows for the end.
  SearchOptions run_options = search_options;
  if (stream) run_options.keep_rows = false;

  // Every engine at once, each with its own probe and pool.
  ProgressLine line(ready.size(), !options.quiet && isatty(STDERR_FILENO));
  std::vector<std::unique_ptr<CliObserver>> observers;
  std::vector<std::unique_ptr<SearchRun>> runs;
  const PageFetcher fetcher = web_page_fetcher(proxy);
  // The host that answered the last search is tried first; the demo's are
  // never remembered.
  HostMemory memory(options.demo ? "" : host_memory_path());
  if (!memory.problem().empty())
    std::cerr << "korvane-search: " << printable(memory.problem()) << '\n';
  for (size_t i = 0; i < ready.size(); ++i) {
    const SearchEngine& engine = engines[ready[i]];
    observers.push_back(std::make_unique<CliObserver>(line, i, engine.label, library,
                                                      options.keyword, stream.get()));
    runs.push_back(std::make_unique<SearchRun>(memory.ordered(engine), options.keyword,
                                               *observers.back(), run_options, fetcher));
  }
  interrupts.watch([&runs] {
    for (auto& run : runs) run->cancel();
  });
  for (auto& run : runs) run->start();
  for (auto& run : runs) run->wait();
  interrupts.finish();
  line.clear();
  remember_answering_hosts(memory, runs);
  if (stream) stream->write_rest();
  if (library != nullptr) {
    library->finish_search(options.keyword, library_max_rows);
    library->flush();
    if (Status s = library->status(); !s) {
      std::cerr << "korvane-search: " << printable(s.message())
                << "；这次的结果未能全部存入本地库\n";
    }
  }

  std::vector<EngineHealth> health;
  std::vector<std::string> labels;
  for (auto& run : runs) {
    health.push_back(run->health());
    labels.push_back(run->engine().label);
  }
  // Engine by engine, each in page order: the same sites give the same list.
  RowMerger merger(labels);
  for (size_t i = 0; i < runs.size(); ++i) merger.add(i, runs[i]->take_rows());
  ResultTable rows = merger.take_rows();
  if (!several) {
    for (ResultRow& row : rows) row.sources.clear();
  }
  if (output_closed) return kExitOutputClosed;
  const bool found = stream ? stream->rows_seen() > 0 : !rows.empty();
  if (!found && !interrupts.interrupted()) {
    write_health_table(options, health);
    std::cerr << printable_lines(no_rows_message(health, "\n")) << '\n';
    return kExitNoHits;
  }
  std::erase_if(rows, [&filter](const ResultRow& row) { return !filter.matches(row); });
  const long long checks_began = std::time(nullptr);
  std::vector<std::optional<SwarmResult>> checks;
  if (swarm.rows > 0 && !interrupts.interrupted()) {
    checks = check_rows(rows, swarm.rows, swarm.settings, options.quiet, interrupts);
  }
  // The rows not checked now show what earlier checks found.
  if (library != nullptr && !stream) {
    keep_checks(checks, library);
    const std::vector<std::optional<SwarmResult>> kept = kept_checks(rows);
    checks.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      if (!checks[i]) checks[i] = kept[i];
    }
  }
  const ExtraColumns columns = swarm_columns(checks, checks_began, std::time(nullptr));
  const bool checked = swarm.rows > 0 || any_checked(checks);
  if (!stream) {
    write_result(options, rows, health, format, stdout_terminal, several,
                 checked ? &columns : nullptr);
  }
  int status = output_status(interrupts.interrupted() ? interrupts.exit_status() : 0);
  // After the rows, where a reader of the terminal sees it last.
  if (status != kExitOutputClosed) write_health_table(options, health);
  return after_sending(status, send, rows, options.quiet);
}

}  // namespace korvane::cli
