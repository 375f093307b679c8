// Info-hashes as sites write them, brought to one form so that the same
// torrent listed by two sites (or twice by one) is seen as one row.
#ifndef KORVANE_SEARCH_INFO_HASH_H_
#define KORVANE_SEARCH_INFO_HASH_H_

#include <string>
#include <string_view>
#include <unordered_set>

#include "search/result_row.h"

namespace korvane {

// 40 lower-case hex digits for a hash written as 40 hex digits (either case)
// or as 32 base-32 characters (A-Z, 2-7, either case); "" for anything else.
std::string normalize_info_hash(std::string_view hash);

// The key under which rows repeat: "btih:" and the normalised hash of the
// row's magnet link (magnet_hash_text); "" for a row without a well-formed
// hash, which can be told from no other row and so repeats none.
std::string row_key(const ResultRow& row);

// Adds the key of `row` to `seen`: true when no row before had it, always
// for a row without a hash.
bool first_of_its_key(std::unordered_set<std::string>& seen, const ResultRow& row);

// Keeps the first row of each key (row_key) and drops later repeats; the
// order of the rest is kept. Rows without a hash all stay.
void remove_repeated_rows(ResultTable& rows);

}  // namespace korvane

#endif  // KORVANE_SEARCH_INFO_HASH_H_
