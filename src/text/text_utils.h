// Plain text routines shared by the whole program. Texts are UTF-8; every
// search compares bytes and, since markers are whole UTF-8 texts, never starts
// or ends inside a character. Letter case is ASCII case only.
#ifndef KORVANE_TEXT_TEXT_UTILS_H_
#define KORVANE_TEXT_TEXT_UTILS_H_

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane {

// ---- ASCII letter case -----------------------------------------------------

// 'A'..'Z' become 'a'..'z'; every other byte stays as it is.
constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
// 'a'..'z' and 'A'..'Z'.
constexpr bool is_ascii_letter(char c) { return ascii_lower(c) >= 'a' && ascii_lower(c) <= 'z'; }
// The text with every ASCII letter in lower case; other bytes are kept.
std::string ascii_lower(std::string_view text);

// True when both texts have the same bytes, ASCII letters compared regardless
// of case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Byte offset of the first `needle` at or after `from`, ASCII letters compared
// regardless of case; npos when there is none. An empty needle is found at
// `from` when `from` is not past the end.
size_t find_ignoring_ascii_case(std::string_view text, std::string_view needle, size_t from = 0);

// Byte offset of the first `needle` at or after `from`, compared as exact
// bytes or, without `case_sensitive`, as find_ignoring_ascii_case does; npos
// when there is none.
size_t find_text(std::string_view text, std::string_view needle, size_t from, bool case_sensitive);

// ---- UTF-8 characters ------------------------------------------------------

inline constexpr char32_t kReplacementChar = U'\uFFFD';

// Decodes the character that starts at byte `at` (< text.size()) and moves
// `at` past it. A byte that starts no well-formed character, or the longest
// start of one that is cut short, counts as one character and reads as
// U+FFFD (the same split as ICU's U8_NEXT: surrogates, overlong forms and
// values past U+10FFFF are ill-formed).
char32_t next_utf8_char(std::string_view text, size_t& at);

// Calls fn(char32_t code, std::string_view bytes) for each character of `text`
// in order; `bytes` is the character's slice of `text`, `code` its code point
// or U+FFFD for an ill-formed slice (see next_utf8_char). The slices cover the
// whole text.
template <typename Fn>
void for_each_utf8_char(std::string_view text, Fn&& fn) {
  for (size_t at = 0; at < text.size();) {
    const size_t begin = at;
    const char32_t code = next_utf8_char(text, at);
    fn(code, text.substr(begin, at - begin));
  }
}

// True when the whole text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// Characters that may drive a terminal or reorder what it shows: the C0 and
// C1 controls and DEL, and the bidirectional controls (the embeddings,
// overrides and isolates, and the marks LRM, RLM and ALM). Text from a site or
// a definition never reaches a terminal with them.
constexpr bool is_unsafe_for_display(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

// ---- Spaces ----------------------------------------------------------------

// Space, \t, \n, \v, \f and \r.
constexpr bool is_ascii_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The trims below return a part of `text` itself.

// Trims ASCII spaces and full-width spaces (U+3000) at both ends.
std::string_view trim_spaces(std::string_view text);
// Removes every ASCII space and full-width space (U+3000).
std::string remove_spaces(std::string_view text);
// Trims ASCII white space (space, \t, \n, \v, \f, \r) at both ends.
std::string_view trim_ascii_white_space(std::string_view text);
// Trims ASCII blanks (space and \t) at both ends.
std::string_view trim_ascii_blanks(std::string_view text);

// The words of a keyword, a filter line or a name: the runs of bytes
// between ASCII white space (is_ascii_white_space) and full-width spaces
// (U+3000), in order, never empty. Each is a part of `text` itself.
std::vector<std::string_view> split_words(std::string_view text);

// ---- Markers and replacements ----------------------------------------------

// Marker word that stands for a double quote in page-reading patterns.
inline constexpr std::string_view kQuoteMarker = "#引号";

// `text` with every "#引号" replaced by one double quote.
std::string replace_quote_marker(std::string_view text);

// The text between the first `start` and the first `end` after it; "" when
// either is missing. Every "#引号" in a marker stands for one double quote.
std::string text_between(std::string_view text, std::string_view start, std::string_view end);

using ReplacePair = std::pair<std::string_view, std::string_view>;

// Applies the pairs in order, each to the result of the one before: every
// occurrence of `from`, scanning left to right, becomes `to`; replaced text is
// not scanned again; an empty `from` changes nothing. Without
// `case_sensitive`, ASCII letters compare regardless of case.
std::string replace_pairs(std::string_view text, bool case_sensitive,
                          std::span<const ReplacePair> pairs);
std::string replace_pairs(std::string_view text, bool case_sensitive,
                          std::initializer_list<ReplacePair> pairs);

// Replaces every occurrence of `from` (non-empty) by `to`, exact bytes.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// `bytes` with every byte but the ASCII letters, the digits and those of
// `kept` written as "%XX" (upper-case hex digits, or lower-case with
// `lower_hex`).
std::string percent_encode(std::string_view bytes, std::string_view kept, bool lower_hex = false);

// `text` with every "%XX" turned into its byte; a "%" without two hex digits
// after it stays as it is.
std::string percent_decode(std::string_view text);

// The value of a hexadecimal digit (either letter case), or -1.
int hex_digit_value(char c);

// Appends `byte` as two hexadecimal digits, upper case unless `lower`.
void append_hex_byte(std::string& out, unsigned char byte, bool lower = false);

// `bytes` as hexadecimal digits, two per byte, in lower case.
std::string hex_text(std::string_view bytes);

// ---- Numbers ---------------------------------------------------------------

// Reads an integer the standard way: leading ASCII white space, an optional
// sign, then decimal digits up to the first other character; full-width
// digits (and a full-width sign) count as their ASCII forms. No digits gives
// 0; a value past the 32-bit range is clamped to it.
int read_integer(std::string_view text);

// Reads a count as sites print it: leading white space, then digits
// (full-width ones too) that may be grouped by thousands, with ",", "，",
// ".", a space, a no-break or a thin space between groups: "1,197,100",
// "12，345", "1.234", "1 234". A separator counts only when the first group
// has one to three digits and each later group exactly three, so "1.5" reads
// 1 and "2019 123" reads 2019. No digits gives 0; past INT_MAX, INT_MAX.
int read_grouped_integer(std::string_view text);

}  // namespace korvane

#endif  // KORVANE_TEXT_TEXT_UTILS_H_
