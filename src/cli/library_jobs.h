// The jobs of korvane-search on the local library: clear it, search it
// instead of the sites, open it for a search's rows.
#ifndef KORVANE_CLI_LIBRARY_JOBS_H_
#define KORVANE_CLI_LIBRARY_JOBS_H_

#include <memory>
#include <optional>
#include <vector>

#include "cli/cli_options.h"
#include "cli/send_jobs.h"
#include "engine/engine_catalogue.h"
#include "library/library_writer.h"
#include "torrent/row_filter.h"
#include "torrent/swarm_result.h"

namespace korvane::cli {

// --clear-library; returns the exit status.
int clear_library();

// --offline: the library instead of the sites, the same output and filters,
// the rows picked by `send` (when not null) sent with `interrupts` taking
// the signals; returns the exit status.
int offline_search(const CliOptions& options, const RowFilter& filter, const SendRows* send,
                   InterruptWatch& interrupts);

// The checks `library` keeps for `rows` (the check of row i at i, none
// where it keeps none); all none when it cannot be read.
std::vector<std::optional<SwarmResult>> kept_checks(ResultLibrary& library,
                                                    const ResultTable& rows);
// The same from the library at library_path(), read apart from a writer
// that has written everything queued: all none when it cannot be opened.
std::vector<std::optional<SwarmResult>> kept_checks(const ResultTable& rows);

// The library that this search's rows go to; none with --no-library, with
// the settings' "library": false, or for the demo sites. A library that
// cannot be used is said once and the search goes on without it.
std::unique_ptr<LibraryWriter> open_library_writer(const CliOptions& options,
                                                   const LoadedEngines& loaded);

}  // namespace korvane::cli

#endif  // KORVANE_CLI_LIBRARY_JOBS_H_
