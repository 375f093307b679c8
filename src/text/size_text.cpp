#include "text/size_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "text/text_utils.h"

namespace korvane {
namespace {

// The text with full-width forms turned into ASCII and the wide spaces into
// ASCII spaces; other characters are kept. Nothing for invalid UTF-8.
std::optional<std::string> fold_width(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  std::string folded;
  folded.reserve(text.size());
  for_each_utf8_char(text, [&folded](char32_t c, std::string_view bytes) {
    if (c >= 0xFF01 && c <= 0xFF5E) {
      folded += static_cast<char>(c - 0xFEE0);
    } else if (c == 0x00A0 || c == 0x3000) {
      folded += ' ';
    } else {
      folded.append(bytes);
    }
  });
  return folded;
}

bool is_digit(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// A comma at `i` followed by exactly three digits and then no further digit.
bool is_thousands_comma(std::string_view s, size_t i) {
  return s[i] == ',' && is_digit(s, i + 1) && is_digit(s, i + 2) && is_digit(s, i + 3) &&
         !is_digit(s, i + 4);
}

// Reads the number at the start of `s` as plain digits with an optional
// decimal point ("1234.5"), advancing `s` past it. Nothing when `s` does not
// start with a digit or a decimal separator has no digit after it.
std::optional<std::string> take_number(std::string_view& s) {
  std::string number;
  size_t i = 0;
  if (!is_digit(s, i)) return std::nullopt;
  while (is_digit(s, i)) number += s[i++];
  while (i < s.size() && is_thousands_comma(s, i)) {
    number.append(s.substr(i + 1, 3));
    i += 4;
  }
  if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
    if (!is_digit(s, ++i)) return std::nullopt;
    number += '.';
    while (is_digit(s, i)) number += s[i++];
  }
  s.remove_prefix(i);
  return number;
}

// Bytes per unit, or nothing for an unknown unit.
std::optional<double> unit_factor(std::string_view unit) {
  auto is = [unit](std::string_view name) { return equals_ignoring_ascii_case(unit, name); };
  if (unit.empty() || is("b") || is("byte") || is("bytes") || unit == "字节") return 1.0;
  static constexpr std::string_view kPrefixes = "kmgtp";
  const size_t power = kPrefixes.find(ascii_lower(unit[0]));
  if (power == std::string_view::npos) return std::nullopt;
  const std::string_view rest = unit.substr(1);
  if (!rest.empty() && !equals_ignoring_ascii_case(rest, "b") &&
      !equals_ignoring_ascii_case(rest, "ib")) {
    return std::nullopt;
  }
  return std::ldexp(1.0, 10 * static_cast<int>(power + 1));
}

}  // namespace

std::optional<double> size_in_bytes(std::string_view size_text) {
  // An ASCII text (most sizes) has nothing to fold: read where it is.
  std::optional<std::string> folded;
  if (!std::all_of(size_text.begin(), size_text.end(),
                   [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    folded = fold_width(size_text);
    if (!folded) return std::nullopt;
  }
  std::string_view rest = trim_ascii_white_space(folded ? std::string_view(*folded) : size_text);
  const std::optional<std::string> number = take_number(rest);
  if (!number) return std::nullopt;
  const std::optional<double> factor = unit_factor(trim_ascii_white_space(rest));
  if (!factor) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(number->data(), number->data() + number->size(), value);
  if (error != std::errc() || end != number->data() + number->size()) return std::nullopt;
  value *= *factor;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::string readable_size(long long bytes) {
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
  if (bytes < 1024) return std::to_string(std::max(bytes, 0LL)) + " B";
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.2f %s", value, kUnits[unit]);
  return text;
}

}  // namespace korvane
