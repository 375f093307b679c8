// Info-hashes: the one place that reads and writes the forms in which sites
// write them (40 hex digits or 32 base-32 characters, either letter case,
// after "urn:btih:"), and brings them to one form so that the same torrent
// listed by two sites (or twice by one) is seen as one row.
#ifndef KORVANE_SEARCH_INFO_HASH_H_
#define KORVANE_SEARCH_INFO_HASH_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "search/result_row.h"

namespace korvane {

// The 160 bits of an info-hash.
using InfoHashBytes = std::array<uint8_t, 20>;

// The ways a page writes a hash: 40 hex digits or 32 base-32 characters
// (A-Z, 2-7), in lower or upper case.
enum class InfoHashForm : uint8_t { kLowerHex, kUpperHex, kUpperBase32, kLowerBase32 };

// Every form, in the order in which a written hash is matched against them.
inline constexpr std::array<InfoHashForm, 4> kInfoHashForms = {
    InfoHashForm::kLowerHex, InfoHashForm::kUpperHex, InfoHashForm::kUpperBase32,
    InfoHashForm::kLowerBase32};

// What stands before the hash in the "xt" parameter of a magnet link.
inline constexpr std::string_view kBtihUrn = "urn:btih:";
// What stands before the normalised hash in a row's key (row_key).
inline constexpr std::string_view kInfoHashKeyPrefix = "btih:";

// The bits of a hash written as 40 hex digits or as 32 base-32 characters,
// in either letter case (mixed case too); nullopt for anything else.
std::optional<InfoHashBytes> parse_info_hash(std::string_view text);

// True when parse_info_hash reads `text`.
bool is_info_hash(std::string_view text);

// `hash` written in `form`.
std::string info_hash_text(const InfoHashBytes& hash, InfoHashForm form);

// The hash of an "xt" value "urn:btih:HASH" (the prefix in any letter case)
// as written, when it is well-formed (is_info_hash); "" otherwise.
std::string_view btih_urn_hash(std::string_view value);

// 40 lower-case hex digits for a hash written as 40 hex digits (either case)
// or as 32 base-32 characters (A-Z, 2-7, either case); "" for anything else.
std::string normalize_info_hash(std::string_view hash);

// The key under which rows repeat: "btih:" and the normalised hash of the
// row's magnet link (magnet_hash_text); "" for a row without a well-formed
// hash, which can be told from no other row and so repeats none.
std::string row_key(const ResultRow& row);

// The bits of a key as row_key writes it ("btih:" and 40 lower-case hex
// digits); nullopt for any other text.
std::optional<InfoHashBytes> info_hash_of_key(std::string_view key);

// The key of a hash: "btih:" and its 40 lower-case hex digits.
std::string info_hash_key(const InfoHashBytes& hash);

// Adds the key of `row` to `seen`: true when no row before had it, always
// for a row without a hash.
bool first_of_its_key(std::unordered_set<std::string>& seen, const ResultRow& row);

// Keeps the first row of each key (row_key) and drops later repeats; the
// order of the rest is kept. Rows without a hash all stay.
void remove_repeated_rows(ResultTable& rows);

}  // namespace korvane

#endif  // KORVANE_SEARCH_INFO_HASH_H_
