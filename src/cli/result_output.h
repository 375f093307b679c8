// The rows of a search on standard output and the engines' health on
// standard error, as the options ask.
#ifndef KORVANE_CLI_RESULT_OUTPUT_H_
#define KORVANE_CLI_RESULT_OUTPUT_H_

#include <vector>

#include "cli/cli_options.h"
#include "search/engine_health.h"
#include "torrent/output_format.h"
#include "torrent/result_row.h"

namespace korvane::cli {

// The format of -f, or the default for standard output: a table on a
// terminal, else tab-separated lines. The format must have been checked.
OutputFormat output_format(const CliOptions& options, bool stdout_terminal);

// The rows in `format` (with the `extra` columns when given), or with
// --health an object with the rows and each engine's health.
void write_result(const CliOptions& options, const ResultTable& rows,
                  const std::vector<EngineHealth>& health, OutputFormat format,
                  bool stdout_terminal, bool with_sources, const ExtraColumns* extra = nullptr);

// Each engine's health on standard error (not with --quiet or --health): in
// aligned columns on a terminal, else a line per engine with tabs.
void write_health_table(const CliOptions& options, const std::vector<EngineHealth>& health);

}  // namespace korvane::cli

#endif  // KORVANE_CLI_RESULT_OUTPUT_H_
