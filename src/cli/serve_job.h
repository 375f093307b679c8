// korvane-search --serve: the Torznab server until SIGINT or SIGTERM, or
// with --show-api-key its API key.
#ifndef KORVANE_CLI_SERVE_JOB_H_
#define KORVANE_CLI_SERVE_JOB_H_

#include "cli/cli_options.h"
#include "cli/interrupt_watch.h"
#include "cli/option_checks.h"
#include "engine/engine_catalogue.h"

namespace korvane::cli {

// Returns the exit status: 0 after a clean stop.
int serve(const CliOptions& options, CheckedOptions& checked, LoadedEngines& loaded,
          const std::string& proxy, InterruptWatch& interrupts);

// Whether `address` is a loopback address (127.0.0.0/8, also IPv4-mapped,
// ::1, localhost).
bool is_loopback_address(const std::string& address);

}  // namespace korvane::cli

#endif  // KORVANE_CLI_SERVE_JOB_H_
