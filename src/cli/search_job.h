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

// What a search of the sites is given. What the references name outlives
// the search.
struct SiteSearch {
  // The keyword, and how the rows and the progress are written (-f, -q,
  // --health).
  const CliOptions& options;
  // What is searched: the engines `chosen` of `engines` (their hosts
  // applied), with these limits, through `proxy` ("" for none).
  const EngineCatalogue& engines;
  std::vector<size_t> chosen;
  SearchOptions search_options;
  std::string proxy;
  // The rows written are those the filter keeps.
  const RowFilter& filter;
  // Every row found also goes to `library` when it is not null, cut down at
  // the end to `library_max_rows` torrents (no limit when 0).
  LibraryWriter* library = nullptr;
  long long library_max_rows = 0;
  // After the search: with `swarm.rows`, the first rows are checked against
  // their swarms before they are written, and gain the checks' columns; with
  // `send`, the rows it picks are sent to its client after they are written.
  SwarmRowsCheck swarm;
  const SendRows* send = nullptr;
};

// Searches the sites as `search` asks and writes the rows; `interrupts`
// cancels the search (and the checks). Returns the exit status, kExitNotSent
// when a row picked to be sent was not accepted.
int search(const SiteSearch& search, InterruptWatch& interrupts);

}  // namespace korvane::cli

#endif  // KORVANE_CLI_SEARCH_JOB_H_
