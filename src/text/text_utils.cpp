#include "text/text_utils.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace korvane {
namespace {

constexpr std::string_view kFullWidthSpace = "\xE3\x80\x80";  // U+3000

bool same_ignoring_ascii_case(char a, char b) { return ascii_lower(a) == ascii_lower(b); }

// The code point of the character at `at`, or a negative value when the bytes
// there are ill-formed; `at` moves past the character or the ill-formed bytes.
UChar32 decode_utf8(std::string_view text, size_t& at) {
  // A character takes at most four bytes, so the window keeps the index small
  // whatever the text's size.
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data() + at);
  const int32_t length = static_cast<int32_t>(std::min<size_t>(text.size() - at, 4));
  int32_t i = 0;
  UChar32 c;
  U8_NEXT(bytes, i, length, c);
  at += static_cast<size_t>(i);
  return c;
}

// Length of the space (ASCII or full-width) at `at`, or 0.
size_t space_at(std::string_view text, size_t at) {
  if (text[at] == ' ') return 1;
  if (text.substr(at, kFullWidthSpace.size()) == kFullWidthSpace) return kFullWidthSpace.size();
  return 0;
}

bool is_ascii_blank(char c) { return c == ' ' || c == '\t'; }

template <typename Pred>
std::string_view trim_bytes(std::string_view text, Pred is_trimmed) {
  while (!text.empty() && is_trimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_trimmed(text.back())) text.remove_suffix(1);
  return text;
}

std::string replace_one_pair(std::string_view text, const ReplacePair& pair, bool case_sensitive) {
  const auto& [from, to] = pair;
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  for (size_t hit; (hit = find_text(text, from, at, case_sensitive)) != std::string_view::npos;) {
    out.append(text.substr(at, hit - at)).append(to);
    at = hit + from.size();
  }
  out.append(text.substr(at));
  return out;
}

// Reads one decimal digit, ASCII or full-width (U+FF10..U+FF19, EF BC 90..99),
// at `at`; returns its value and advances, or -1.
int read_digit(std::string_view text, size_t& at) {
  if (at < text.size() && text[at] >= '0' && text[at] <= '9') return text[at++] - '0';
  if (at + 2 < text.size() && text.compare(at, 2, "\xEF\xBC") == 0) {
    unsigned char c = static_cast<unsigned char>(text[at + 2]);
    if (c >= 0x90 && c <= 0x99) {
      at += 3;
      return c - 0x90;
    }
  }
  return -1;
}

bool consume(std::string_view text, size_t& at, std::string_view what) {
  if (text.substr(at, what.size()) != what) return false;
  at += what.size();
  return true;
}

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ascii_lower(c);
  return lower;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), same_ignoring_ascii_case);
}

size_t find_ignoring_ascii_case(std::string_view text, std::string_view needle, size_t from) {
  if (from > text.size()) return std::string_view::npos;
  const auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                              needle.begin(), needle.end(), same_ignoring_ascii_case);
  if (it == text.end() && !needle.empty()) return std::string_view::npos;
  return static_cast<size_t>(it - text.begin());
}

size_t find_text(std::string_view text, std::string_view needle, size_t from, bool case_sensitive) {
  return case_sensitive ? text.find(needle, from) : find_ignoring_ascii_case(text, needle, from);
}

char32_t next_utf8_char(std::string_view text, size_t& at) {
  const UChar32 c = decode_utf8(text, at);
  return c < 0 ? kReplacementChar : static_cast<char32_t>(c);
}

bool is_valid_utf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    // Runs of ASCII, the most of a page's bytes, are skipped eight at a time.
    while (text.size() - at >= 8) {
      uint64_t word;
      std::memcpy(&word, text.data() + at, sizeof word);
      if ((word & 0x8080808080808080u) != 0) break;
      at += 8;
    }
    if (at == text.size()) break;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data() + at);
    const size_t left = text.size() - at;
    if (p[0] < 0x80) {
      ++at;
      continue;
    }
    // Two- and three-byte characters (most of a page's other text) within
    // the well-formed ranges are taken here; anything else is ICU's to judge.
    if (p[0] >= 0xC2 && p[0] <= 0xDF && left >= 2 && (p[1] & 0xC0) == 0x80) {
      at += 2;
      continue;
    }
    if (p[0] >= 0xE0 && p[0] <= 0xEF && left >= 3 && (p[2] & 0xC0) == 0x80 &&
        p[1] >= (p[0] == 0xE0 ? 0xA0 : 0x80) && p[1] <= (p[0] == 0xED ? 0x9F : 0xBF)) {
      at += 3;
      continue;
    }
    if (decode_utf8(text, at) < 0) return false;
  }
  return true;
}

std::string_view trim_spaces(std::string_view text) {
  for (size_t n; !text.empty() && (n = space_at(text, 0)) != 0;) text.remove_prefix(n);
  for (;;) {
    if (text.ends_with(' ')) {
      text.remove_suffix(1);
    } else if (text.ends_with(kFullWidthSpace)) {
      text.remove_suffix(kFullWidthSpace.size());
    } else {
      return text;
    }
  }
}

std::string remove_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    size_t n = space_at(text, at);
    if (n == 0) out.push_back(text[at]);
    at += n == 0 ? 1 : n;
  }
  return out;
}

std::string_view trim_ascii_white_space(std::string_view text) {
  return trim_bytes(text, is_ascii_white_space);
}

std::string_view trim_ascii_blanks(std::string_view text) {
  return trim_bytes(text, is_ascii_blank);
}

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t start = 0;
  for (size_t at = 0; at <= text.size();) {
    size_t gap = 0;
    if (at == text.size() || is_ascii_white_space(text[at])) {
      gap = 1;
    } else if (text.substr(at).starts_with(kFullWidthSpace)) {
      gap = kFullWidthSpace.size();
    }
    if (gap == 0) {
      ++at;
      continue;
    }
    if (at > start) words.push_back(text.substr(start, at - start));
    at += gap;
    start = at;
  }
  return words;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  return replace_one_pair(text, {from, to}, true);
}

void append_hex_byte(std::string& out, unsigned char byte, bool lower) {
  const char* digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
  out += {digits[byte >> 4], digits[byte & 15]};
}

std::string hex_text(std::string_view bytes) {
  std::string out;
  out.reserve(2 * bytes.size());
  for (const char c : bytes) append_hex_byte(out, static_cast<unsigned char>(c), /*lower=*/true);
  return out;
}

std::string percent_encode(std::string_view bytes, std::string_view kept, bool lower_hex) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (is_ascii_letter(c) || (c >= '0' && c <= '9') || kept.find(c) != std::string_view::npos) {
      out.push_back(c);
    } else {
      out += '%';
      append_hex_byte(out, b, lower_hex);
    }
  }
  return out;
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? hex_digit_value(text[i + 1]) : -1;
    const int low = high >= 0 ? hex_digit_value(text[i + 2]) : -1;
    if (low >= 0) {
      bytes += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

std::string replace_quote_marker(std::string_view text) {
  return replace_all(text, kQuoteMarker, "\"");
}

std::string text_between(std::string_view text, std::string_view start, std::string_view end) {
  const std::string start_marker = replace_quote_marker(start);
  const std::string end_marker = replace_quote_marker(end);
  size_t begin = text.find(start_marker);
  if (begin == std::string_view::npos) return "";
  begin += start_marker.size();
  size_t stop = text.find(end_marker, begin);
  if (stop == std::string_view::npos) return "";
  return std::string(text.substr(begin, stop - begin));
}

std::string replace_pairs(std::string_view text, bool case_sensitive,
                          std::span<const ReplacePair> pairs) {
  std::string current(text);
  for (const ReplacePair& pair : pairs) current = replace_one_pair(current, pair, case_sensitive);
  return current;
}

std::string replace_pairs(std::string_view text, bool case_sensitive,
                          std::initializer_list<ReplacePair> pairs) {
  return replace_pairs(text, case_sensitive,
                       std::span<const ReplacePair>(pairs.begin(), pairs.size()));
}

int read_integer(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && is_ascii_white_space(text[at])) ++at;
  bool negative = false;
  if (consume(text, at, "-") || consume(text, at, "\xEF\xBC\x8D")) {
    negative = true;
  } else if (!consume(text, at, "+")) {
    consume(text, at, "\xEF\xBC\x8B");
  }
  int64_t value = 0;
  for (int digit; (digit = read_digit(text, at)) >= 0;) {
    value = value * 10 + digit;
    if (value > static_cast<int64_t>(INT_MAX) + 1) value = static_cast<int64_t>(INT_MAX) + 1;
  }
  if (negative) return static_cast<int>(-value);
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

namespace {

// The thousands separators read_grouped_integer takes between digit groups.
constexpr std::string_view kGroupSeparators[] = {",",        "\xEF\xBC\x8C", ".",           " ",
                                                 "\xC2\xA0", "\xE2\x80\xAF", "\xE2\x80\x89"};

// Reads up to `most` digits at `at`; their count, with the value added to
// `value` (clamped above INT_MAX).
int read_digits(std::string_view text, size_t& at, int most, int64_t& value) {
  int count = 0;
  for (int digit; count < most && (digit = read_digit(text, at)) >= 0; ++count) {
    value = std::min<int64_t>(value * 10 + digit, static_cast<int64_t>(INT_MAX) + 1);
  }
  return count;
}

}  // namespace

int read_grouped_integer(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && is_ascii_white_space(text[at])) ++at;
  int64_t value = 0;
  const int first = read_digits(text, at, INT_MAX, value);
  if (first >= 1 && first <= 3) {
    for (;;) {
      size_t next = at;
      bool separated = false;
      for (std::string_view separator : kGroupSeparators) {
        if (consume(text, next, separator)) {
          separated = true;
          break;
        }
      }
      if (!separated) break;
      int64_t grouped = value;
      size_t after = next;
      if (read_digits(text, after, 3, grouped) != 3) break;
      // A fourth digit means the group was not one of thousands.
      size_t probe = after;
      if (read_digit(text, probe) >= 0) break;
      value = grouped;
      at = after;
    }
  }
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

}  // namespace korvane
