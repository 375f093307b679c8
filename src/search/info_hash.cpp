#include "search/info_hash.h"

#include "search/magnet_link.h"
#include "text/text_utils.h"

namespace korvane {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// 32 base-32 characters hold 160 bits, 5 a character.
std::string base32_to_hex(std::string_view text) {
  std::string bits;
  bits.reserve(160);
  for (char c : text) {
    const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    int value = -1;
    if (upper >= 'A' && upper <= 'Z') value = upper - 'A';
    if (upper >= '2' && upper <= '7') value = upper - '2' + 26;
    if (value < 0) return "";
    for (int bit = 4; bit >= 0; --bit) bits += ((value >> bit) & 1) ? '1' : '0';
  }
  std::string hex;
  for (size_t i = 0; i < bits.size(); i += 4) {
    hex += kHex[(bits[i] - '0') * 8 + (bits[i + 1] - '0') * 4 + (bits[i + 2] - '0') * 2 +
                (bits[i + 3] - '0')];
  }
  return hex;
}

// Appends the normalised form of `hash` to `out`; false, with `out` as it
// was, when the hash is not well-formed.
bool append_info_hash(std::string_view hash, std::string& out) {
  if (hash.size() == 32) {
    const std::string hex = base32_to_hex(hash);
    out += hex;
    return !hex.empty();
  }
  if (hash.size() != 40) return false;
  const size_t start = out.size();
  for (char c : hash) {
    const char lower = ascii_lower(c);
    if (!((lower >= '0' && lower <= '9') || (lower >= 'a' && lower <= 'f'))) {
      out.resize(start);
      return false;
    }
    out += lower;
  }
  return true;
}

}  // namespace

std::string normalize_info_hash(std::string_view hash) {
  std::string hex;
  hex.reserve(40);
  return append_info_hash(hash, hex) ? hex : std::string();
}

std::string row_key(const ResultRow& row) {
  // Built in one string: rows are keyed several times on their way out.
  std::string key;
  key.reserve(45);
  key = "btih:";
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
