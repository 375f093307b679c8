#include "torrent/row_key.h"

#include "torrent/info_hash.h"
#include "torrent/magnet_link.h"

namespace korvane {

std::string row_key(const ResultRow& row) {
  // Built in one string: rows are keyed several times on their way out.
  std::string key;
  key.reserve(kInfoHashKeyPrefix.size() + kInfoHashHexDigits);
  key = kInfoHashKeyPrefix;
  if (append_info_hash(magnet_hash_text(row.magnet), key)) return key;
  return "";
}

bool first_of_its_key(std::unordered_set<std::string>& seen, const ResultRow& row) {
  std::string key = row_key(row);
  return key.empty() || seen.insert(std::move(key)).second;
}

void remove_repeated_rows(ResultTable& rows) {
  std::unordered_set<std::string> seen;
  seen.reserve(rows.size());
  size_t kept = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!first_of_its_key(seen, rows[i])) continue;
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
}

}  // namespace korvane
