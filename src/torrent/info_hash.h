// Info-hashes: the one place that reads and writes the forms in which sites
// write them (40 hex digits or 32 base-32 characters, either letter case,
// after "urn:btih:"), and brings them to one form so that the same torrent
// listed by two sites (or twice by one) is seen as one row.
#ifndef KORVANE_TORRENT_INFO_HASH_H_
#define KORVANE_TORRENT_INFO_HASH_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// The length of a hash written in hex.
inline constexpr size_t kInfoHashHexDigits = 40;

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

// Appends the normalised form of `hash` (as normalize_info_hash writes it)
// to `out`; false, with `out` as it was, when the hash is not well-formed.
bool append_info_hash(std::string_view hash, std::string& out);

// 40 lower-case hex digits for a hash written as 40 hex digits (either case)
// or as 32 base-32 characters (A-Z, 2-7, either case); "" for anything else.
std::string normalize_info_hash(std::string_view hash);

// The bits of a key as row_key (row_key.h) writes it ("btih:" and 40 lower-case hex
// digits); nullopt for any other text.
std::optional<InfoHashBytes> info_hash_of_key(std::string_view key);

// The key of a hash: "btih:" and its 40 lower-case hex digits.
std::string info_hash_key(const InfoHashBytes& hash);

}  // namespace korvane

#endif  // KORVANE_TORRENT_INFO_HASH_H_
