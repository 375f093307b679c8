#include "torrent/info_hash.h"

#include <algorithm>

#include "text/text_utils.h"

namespace korvane {
namespace {

constexpr size_t kHexSize = 40;
constexpr size_t kBase32Size = 32;

int base32_value(char c) {
  const char lower = ascii_lower(c);
  if (lower >= 'a' && lower <= 'z') return lower - 'a';
  if (c >= '2' && c <= '7') return c - '2' + 26;
  return -1;
}

// The base-32 alphabet of `form` (kUpperBase32 or kLowerBase32).
const char* base32_digits(InfoHashForm form) {
  return form == InfoHashForm::kLowerBase32 ? "abcdefghijklmnopqrstuvwxyz234567"
                                            : "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
}

void append_hex(const InfoHashBytes& hash, InfoHashForm form, std::string& out) {
  for (uint8_t byte : hash) append_hex_byte(out, byte, form == InfoHashForm::kLowerHex);
}

void append_base32(const InfoHashBytes& hash, const char* digits, std::string& out) {
  // 160 bits are 32 characters of 5 bits each.
  uint32_t buffer = 0;
  int bits = 0;
  for (uint8_t byte : hash) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out += digits[(buffer >> bits) & 31];
    }
  }
}

}  // namespace

std::optional<InfoHashBytes> parse_info_hash(std::string_view text) {
  InfoHashBytes hash{};
  if (text.size() == kHexSize) {
    for (size_t i = 0; i < kHexSize; i += 2) {
      const int high = hex_digit_value(text[i]);
      const int low = hex_digit_value(text[i + 1]);
      if (high < 0 || low < 0) return std::nullopt;
      hash[i / 2] = static_cast<uint8_t>(high << 4 | low);
    }
    return hash;
  }
  if (text.size() == kBase32Size) {
    uint32_t buffer = 0;
    int bits = 0;
    size_t at = 0;
    for (char c : text) {
      const int value = base32_value(c);
      if (value < 0) return std::nullopt;
      buffer = (buffer << 5) | static_cast<uint32_t>(value);
      bits += 5;
      if (bits >= 8) {
        bits -= 8;
        hash[at++] = static_cast<uint8_t>(buffer >> bits);
      }
    }
    return hash;
  }
  return std::nullopt;
}

bool is_info_hash(std::string_view text) { return parse_info_hash(text).has_value(); }

bool append_info_hash(std::string_view hash, std::string& out) {
  const std::optional<InfoHashBytes> bytes = parse_info_hash(hash);
  if (!bytes) return false;
  append_hex(*bytes, InfoHashForm::kLowerHex, out);
  return true;
}

std::string info_hash_text(const InfoHashBytes& hash, InfoHashForm form) {
  std::string text;
  text.reserve(kHexSize);
  if (form == InfoHashForm::kLowerHex || form == InfoHashForm::kUpperHex) {
    append_hex(hash, form, text);
  } else {
    append_base32(hash, base32_digits(form), text);
  }
  return text;
}

std::string_view btih_urn_hash(std::string_view value) {
  if (value.size() < kBtihUrn.size() ||
      !equals_ignoring_ascii_case(value.substr(0, kBtihUrn.size()), kBtihUrn)) {
    return {};
  }
  const std::string_view hash = value.substr(kBtihUrn.size());
  return is_info_hash(hash) ? hash : std::string_view();
}

std::string normalize_info_hash(std::string_view hash) {
  std::string hex;
  hex.reserve(kHexSize);
  return append_info_hash(hash, hex) ? hex : std::string();
}

std::optional<InfoHashBytes> info_hash_of_key(std::string_view key) {
  if (key.size() != kInfoHashKeyPrefix.size() + kHexSize || !key.starts_with(kInfoHashKeyPrefix)) {
    return std::nullopt;
  }
  key.remove_prefix(kInfoHashKeyPrefix.size());
  // Keys are written in lower case only.
  if (std::any_of(key.begin(), key.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    return std::nullopt;
  }
  return parse_info_hash(key);
}

std::string info_hash_key(const InfoHashBytes& hash) {
  std::string key;
  key.reserve(kInfoHashKeyPrefix.size() + kHexSize);
  key = kInfoHashKeyPrefix;
  append_hex(hash, InfoHashForm::kLowerHex, key);
  return key;
}

}  // namespace korvane
