// The swarm check's results on standard output: alone (--swarm) in every
// format, or as columns added to a search's rows (--swarm-rows).
#ifndef KORVANE_CLI_SWARM_OUTPUT_H_
#define KORVANE_CLI_SWARM_OUTPUT_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <vector>

#include "torrent/output_format.h"
#include "torrent/swarm_result.h"

namespace korvane::cli {

// One result as a JSON object: hash, name, size_bytes, files (each path and
// size_bytes), piece_bytes, private, seeders and leechers (null when
// unknown), verdict ("seeded", "no_seeders", "no_metadata"), verdict_text
// (有人做种 …), reason (超时 …, "" with metadata), warnings (each kind and
// text), seconds, checked_at, magnet.
nlohmann::ordered_json swarm_result_json(const SwarmResult& result);

// The results in `format` (table, json, jsonl, tsv or csv): the table names
// each torrent (its hash without metadata), its size, seeders (做种),
// downloaders (下载), files, verdict (检查) and warnings; csv and tsv have
// the columns hash, name, size_bytes, files, seeders, leechers, verdict,
// reason, warnings, seconds.
void write_swarm_results(std::ostream& out, const std::vector<SwarmResult>& results,
                         OutputFormat format);

// Whether any row has a check: only then do the rows gain the columns.
bool any_checked(const std::vector<std::optional<SwarmResult>>& checks);

// The columns a search's rows gain from their checks (`checks[i]` for row
// i; rows past its end or without a check get empty cells): 做种, 下载 and
// 检查 in the table, seeders, leechers and check in csv and tsv, and in json
// the fields of swarm_result_json but name and magnet (the torrent's own
// name is torrent_name). A check made before `fresh_since` (seconds since
// 1970; a check the library kept) says in 检查 how long ago it was made,
// as of `now`. `checks` must outlive the columns.
ExtraColumns swarm_columns(const std::vector<std::optional<SwarmResult>>& checks,
                           long long fresh_since = 0, long long now = 0);

}  // namespace korvane::cli

#endif  // KORVANE_CLI_SWARM_OUTPUT_H_
