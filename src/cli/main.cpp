// korvane-search: one search from the command line, its rows on standard
// output; the exit statuses are those of cli/exit_status.h.
#include "cli/interrupt_watch.h"
#include "cli/run_cli.h"

int main(int argc, char** argv) {
  // Before any thread starts (the demo sites' among them), so that every
  // thread inherits the blocked signals and only the watch takes them.
  korvane::cli::InterruptWatch interrupts;
  return korvane::cli::run_cli(argc, argv, interrupts);
}
