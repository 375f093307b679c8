/*
 * Opens the result library at library_path() for four jobs: a writer that takes a live search's
 * rows, clearing the library, reading back the swarm checks it keeps for given rows, and searching
 * it offline. Each job opens its own ResultLibrary, and a failure to open is reported on standard
 * error with the program's name. The offline search filters the stored rows, looks up their kept
 * checks, adds swarm columns only when at least one row has a check, and then passes the rows on
 * to after_sending.
 */
#include "cli/library_jobs.h"

#include <unistd.h>

#include <ctime>
#include <iostream>
#include <string>
#include <unordered_map>

#include "cli/exit_status.h"
#include "cli/result_output.h"
#include "cli/standard_output.h"
#include "cli/swarm_output.h"
#include "library/result_library.h"
#include "text/printable.h"
#include "torrent/output_format.h"
#include "torrent/row_key.h"

namespace korvane::cli {

std::unique_ptr<LibraryWriter> open_library_writer(const CliOptions& options,
                                                   const LoadedEngines& loaded) {
  // Returns before opening anything, so with --no-library, the settings' switch off, or the demo,
  // the library file is never touched.
  if (options.no_library || !loaded.library || options.demo) return nullptr;
  std::unique_ptr<ResultLibrary> library;
  if (Status s = ResultLibrary::open(library_path(), &library); !s) {
    std::cerr << "korvane-search: " << printable(s.message()) << "；这次的结果不存入本地库\n";
    return nullptr;
  }
  // A library that opens but is read-only gives no writer either. The search then goes on without
  // storing its rows.
  if (library->read_only()) {
    std::cerr << "korvane-search: " << printable(library->read_only_text())
              << "；这次的结果不存入本地库\n";
    return nullptr;
  }
  return std::make_unique<LibraryWriter>(std::move(library));
}

int clear_library() {
  std::unique_ptr<ResultLibrary> library;
  Status s = ResultLibrary::open(library_path(), &library);
  // Clearing runs only after a successful open, so both failures share the single report below.
  if (s) s = library->clear();
  if (!s) {
    std::cerr << "korvane-search: " << printable(s.message()) << '\n';
    return kExitFailure;
  }
  std::cerr << "本地库已清空：" << library_path() << '\n';
  return 0;
}

std::vector<std::optional<SwarmResult>> kept_checks(ResultLibrary& library,
                                                    const ResultTable& rows) {
  std::vector<std::string> keys;
  // Keys are pushed in row order, so keys[i] always belongs to rows[i].
  for (const ResultRow& row : rows) keys.push_back(row_key(row));
  std::unordered_map<std::string, SwarmResult> checks;
  // The vector is sized to the rows before the lookup, so a failed read still returns one empty
  // entry per row.
  std::vector<std::optional<SwarmResult>> by_row(rows.size());
  if (!library.swarm_checks(keys, &checks)) return by_row;
  for (size_t i = 0; i < keys.size(); ++i) {
    // Rows sharing a key get the same check, and keys the library lacks stay empty: rows A, B, A
    // with a check kept only for A give {A's, none, A's}.
    if (auto found = checks.find(keys[i]); found != checks.end()) by_row[i] = found->second;
  }
  return by_row;
}

std::vector<std::optional<SwarmResult>> kept_checks(const ResultTable& rows) {
  std::unique_ptr<ResultLibrary> library;
  // A library that cannot be opened is not an error here. The caller gets an all-empty vector as
  // long as the rows.
  if (!ResultLibrary::open(library_path(), &library)) {
    return std::vector<std::optional<SwarmResult>>(rows.size());
  }
  return kept_checks(*library, rows);
}

int offline_search(const CliOptions& options, const RowFilter& filter, const SendRows* send,
                   InterruptWatch& interrupts) {
  std::unique_ptr<ResultLibrary> library;
  if (Status s = ResultLibrary::open(library_path(), &library); !s) {
    std::cerr << "korvane-search: " << printable(s.message()) << '\n';
    return kExitFailure;
  }
  ResultTable rows;
  if (Status s = library->search(options.keyword, &rows); !s) {
    std::cerr << "korvane-search: " << printable(s.message()) << '\n';
    return kExitFailure;
  }
  // Filtering happens before the emptiness test, so kExitNoHits also covers stored rows that the
  // filter removed.
  std::erase_if(rows, [&filter](const ResultRow& row) { return !filter.matches(row); });
  if (rows.empty()) {
    std::cerr << "本地库中没有找到相关的结果\n";
    return kExitNoHits;
  }
  const bool stdout_terminal = isatty(STDOUT_FILENO);
  const std::vector<std::optional<SwarmResult>> checks = kept_checks(*library, rows);
  // A single clock reading feeds both time arguments of swarm_columns.
  const long long now = std::time(nullptr);
  const ExtraColumns columns = swarm_columns(checks, now, now);
  const bool checked = any_checked(checks);
  write_result(options, rows, {}, output_format(options, stdout_terminal), stdout_terminal, true,
               checked ? &columns : nullptr);
  return after_sending(output_status(0), send, rows, options.quiet, interrupts);
}

}  // namespace korvane::cli
