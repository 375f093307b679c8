// A search of the sites: every engine chosen at once, the rows merged (or
// streamed with -f jsonl and one engine), the engines' health said.
#ifndef KORVANE_CLI_SEARCH_JOB_H_
#define KORVANE_CLI_SEARCH_JOB_H_

#include <cstddef>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/interrupt_watch.h"
#include "cli/send_jobs.h"
#include "cli/swarm_jobs.h"
#include "engine/search_engine.h"
#include "library/library_writer.h"
#include "search/search_run.h"
#include "torrent/row_filter.h"

namespace korvane::cli {

// Searches the engines `chosen` of `engines` (whose hosts are applied) and
// writes the rows; their rows also go to `library` when it is not null.
// With `swarm.rows`, the first rows are checked against their swarms before
// they are written, and gain the checks' columns. With `send`, the rows it
// picks are sent to its client after they are written (kExitNotSent when one
// was not accepted). Returns the exit status.
int search(const CliOptions& options, const RowFilter& filter, const SearchOptions& search_options,
           const std::string& proxy, const EngineCatalogue& engines, std::vector<size_t> chosen,
           LibraryWriter* library, long long library_max_rows, InterruptWatch& interrupts,
           const SwarmRowsCheck& swarm = {}, const SendRows* send = nullptr);

}  // namespace korvane::cli

#endif  // KORVANE_CLI_SEARCH_JOB_H_
