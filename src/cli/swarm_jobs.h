// The swarm check from the command line: the links of --swarm checked and
// written, and the first rows of a search checked (--swarm-rows).
#ifndef KORVANE_CLI_SWARM_JOBS_H_
#define KORVANE_CLI_SWARM_JOBS_H_

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/interrupt_watch.h"
#include "cli/option_checks.h"
#include "library/library_writer.h"
#include "swarm/swarm_checker.h"
#include "torrent/result_row.h"
#include "user/user_settings.h"

namespace korvane::cli {

// --swarm-rows: how many rows of a search are checked, and how.
struct SwarmRowsCheck {
  size_t rows = 0;
  SwarmSettings settings;
};

// The checker's settings: the settings file's, the search's proxy, and the
// time limit, concurrency and DHT (--no-dht, --demo) of the command line
// when given.
SwarmSettings cli_swarm_settings(const UserSettings& user, const std::string& proxy,
                                 const CheckedOptions& checked);

// What the checks found, kept in `library` (when not null) for later
// searches; a check that was cancelled or had no hash found nothing to keep.
// Waits until they are written.
void keep_checks(const std::vector<std::optional<SwarmResult>>& checks, LibraryWriter* library);

// --swarm: checks each link, writes the results in the order of the links
// and keeps them in `library` (when not null). The exit status: 0 when at least one torrent's
// metadata came, 3 when none did, 2 without a link, 130 or 143 after a signal (the checks that were
// left are written as 已取消), 141 when the reader of standard output went away.
int check_swarm_links(const CliOptions& options, const SwarmSettings& settings,
                      LibraryWriter* library, InterruptWatch& interrupts);

// --swarm-rows: checks the first `count` rows (by their magnet links and
// sizes); the result of row i is at i. Progress on standard error while it
// is a terminal (unless `quiet`); SIGINT and SIGTERM end the checks.
std::vector<std::optional<SwarmResult>> check_rows(const ResultTable& rows, size_t count,
                                                   const SwarmSettings& settings, bool quiet,
                                                   InterruptWatch& interrupts);

}  // namespace korvane::cli

#endif  // KORVANE_CLI_SWARM_JOBS_H_
