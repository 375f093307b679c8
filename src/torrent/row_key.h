// The key under which rows repeat: the normalised info-hash of a row's
// magnet link, so that the same torrent listed by two sites (or twice by
// one) is seen as one row.
#ifndef KORVANE_TORRENT_ROW_KEY_H_
#define KORVANE_TORRENT_ROW_KEY_H_

#include <string>
#include <unordered_set>

#include "torrent/result_row.h"

namespace korvane {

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

#endif  // KORVANE_TORRENT_ROW_KEY_H_
