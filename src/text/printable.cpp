#include "text/printable.h"

#include <unicode/uchar.h>

#include "text/text_utils.h"

namespace korvane {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

std::string replace_unsafe(std::string_view utf8, bool keep_lines) {
  std::string out;
  out.reserve(utf8.size());
  // U+FFFD also stands for ill-formed bytes: the character is written, never those bytes.
  for_each_utf8_char(utf8, [&](char32_t c, std::string_view bytes) {
    const bool kept = keep_lines && (c == '\n' || c == '\t');
    out.append(!kept && (is_unsafe_for_display(c) || c == kReplacementChar) ? kReplacement : bytes);
  });
  return out;
}

}  // namespace

std::string printable(std::string_view utf8) { return replace_unsafe(utf8, false); }

std::string printable_lines(std::string_view utf8) { return replace_unsafe(utf8, true); }

int char_display_width(char32_t code) {
  const UChar32 c = static_cast<UChar32>(code);
  const int category = u_charType(c);
  if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) {
    return 0;
  }
  const int width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  return (width == U_EA_WIDE || width == U_EA_FULLWIDTH) ? 2 : 1;
}

int display_width(std::string_view utf8) {
  int width = 0;
  for_each_utf8_char(utf8, [&](char32_t c, std::string_view) { width += char_display_width(c); });
  return width;
}

}  // namespace korvane
