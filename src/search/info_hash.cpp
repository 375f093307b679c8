#include "search/info_hash.h"

#include <unordered_set>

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

}  // namespace

std::string normalize_info_hash(std::string_view hash) {
  if (hash.size() == 32) return base32_to_hex(hash);
  if (hash.size() != 40) return "";
  std::string hex = ascii_lower(hash);
  for (char c : hex) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return "";
  }
  return hex;
}

std::string row_key(const ResultRow& row) {
  if (row.magnet.starts_with(kMagnetPrefix)) {
    std::string hash =
        normalize_info_hash(std::string_view(row.magnet).substr(kMagnetPrefix.size()));
    if (!hash.empty()) return "btih:" + hash;
  }
  return row.magnet;
}

void remove_repeated_rows(ResultTable& rows) {
  std::unordered_set<std::string> seen;
  seen.reserve(rows.size());
  size_t kept = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!seen.insert(row_key(rows[i])).second) continue;
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
}

}  // namespace korvane
