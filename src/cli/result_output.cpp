#include "cli/result_output.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "cli/standard_output.h"
#include "text/printable.h"

namespace korvane::cli {

void write_result(const CliOptions& options, const ResultTable& rows,
                  const std::vector<EngineHealth>& health, OutputFormat format,
                  bool stdout_terminal, bool with_sources, const ExtraColumns* extra) {
  if (options.health) {
    write_rows_and_health(std::cout, rows, health, with_sources);
  } else {
    write_rows(std::cout, rows, format, stdout_terminal ? terminal_columns() : 0, stdout_terminal,
               with_sources, extra);
  }
}

void write_health_table(const CliOptions& options, const std::vector<EngineHealth>& health) {
  if (options.quiet || options.health) return;
  const std::string table = health_table(health);
  std::cerr << printable_lines(isatty(STDERR_FILENO) ? aligned_columns(table) : table);
}

OutputFormat output_format(const CliOptions& options, bool stdout_terminal) {
  if (!options.format.empty()) return *parse_output_format(options.format);
  return stdout_terminal ? OutputFormat::kTable : OutputFormat::kTsv;
}

}  // namespace korvane::cli
