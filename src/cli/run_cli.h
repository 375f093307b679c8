// korvane-search's work after the signals are set up: reads the command line,
// checks it, and runs the job it asks for.
#ifndef KORVANE_CLI_RUN_CLI_H_
#define KORVANE_CLI_RUN_CLI_H_

#include "cli/interrupt_watch.h"

namespace korvane::cli {

// Returns the exit status (exit_status.h). `interrupts` cancels a search.
int run_cli(int argc, char** argv, InterruptWatch& interrupts);

}  // namespace korvane::cli

#endif  // KORVANE_CLI_RUN_CLI_H_
