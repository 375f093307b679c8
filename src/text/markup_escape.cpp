#include "text/markup_escape.h"

#include "text/text_utils.h"

namespace korvane {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

std::string_view reference_of(char32_t c, Markup kind) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return kind == Markup::kXml ? "&apos;" : "&#39;";
    default:
      return {};
  }
}

}  // namespace

std::string escape_markup(std::string_view text, Markup kind) {
  std::string out;
  out.reserve(text.size());
  for_each_utf8_char(text, [&](char32_t c, std::string_view bytes) {
    if (const std::string_view reference = reference_of(c, kind); !reference.empty()) {
      out += reference;
    } else if (c < 0x20 || c == 0x7f) {
      if (kind == Markup::kHtml) {
        out += "&#" + std::to_string(static_cast<unsigned>(c)) + ";";
      } else if (c == '\t' || c == '\n' || c == '\r' || c == 0x7f) {
        out += static_cast<char>(c);
      }
    } else if (c == kReplacementChar || (kind == Markup::kXml && (c == 0xFFFE || c == 0xFFFF))) {
      out += kReplacement;
    } else {
      out += bytes;
    }
  });
  return out;
}

}  // namespace korvane
