/*
 * Reduces an HTML fragment to one line of visible text. Gumbo parses the fragment as the content
 * of a span. A recursive walk appends the text of text, CDATA and white-space nodes, skips script,
 * style and template elements with everything under them, and puts a space before and after each
 * element that separates words. collapse_white_space then folds every run of ASCII white space and
 * UTF-8 no-break spaces into one space and trims both ends. Input with neither "&" nor "<" is only
 * collapsed, as is input for which the parser returns nothing.
 */
#include "web/html_text.h"

#include <gumbo.h>

#include <memory>

namespace korvane {
namespace {

// An element whose start or end separates words as a line break does.
bool breaks_words(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_BR:
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
      return true;
    default:
      return false;
  }
}

// Text that a browser never shows as text.
bool hides_text(GumboTag tag) {
  return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE;
}

// Recursion depth follows the nesting depth of the fragment; comments and other node types add
// nothing. Example: "one<br>two" yields "one  two", which is collapsed later to "one two".
void append_text(const GumboNode* node, std::string& out) {
  switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
      out += node->v.text.text;
      return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboElement& element = node->v.element;
      if (hides_text(element.tag)) return;
      const bool gap = breaks_words(element.tag);
      if (gap) out += ' ';
      for (unsigned i = 0; i < element.children.length; ++i) {
        append_text(static_cast<const GumboNode*>(element.children.data[i]), out);
      }
      if (gap) out += ' ';
      return;
    }
    default:
      return;
  }
}

// Sets *width to the number of bytes the space takes: 1 for ASCII, or 2 for the bytes C2 A0 that
// encode U+00A0 in UTF-8, the second byte being read only when it is in range.
bool is_space_at(std::string_view text, size_t at, size_t* width) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
    *width = 1;
    return true;
  }
  if (c == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0xA0) {
    *width = 2;
    return true;
  }
  return false;
}

}  // namespace

std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  for (size_t at = 0; at < text.size();) {
    size_t width = 1;
    if (is_space_at(text, at, &width)) {
      // A space is pending only once some text has been written, which trims leading space; a
      // trailing run never writes its space because no character follows. Example: "  a \t b "
      // gives "a b".
      pending_space = !out.empty();
      at += width;
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    out += text[at++];
  }
  return out;
}

std::string html_to_text(std::string_view html) {
  // Without "&" or "<" there are no references or tags to handle, so parsing is skipped.
  if (html.find_first_of("&<") == std::string_view::npos) return collapse_white_space(html);
  GumboOptions options = kGumboDefaultOptions;
  // Parsed as the content of an inline element, so that the fragment is
  // neither moved into a document's head nor wrapped in a paragraph.
  options.fragment_context = GUMBO_TAG_SPAN;
  using Output = std::unique_ptr<GumboOutput, void (*)(GumboOutput*)>;
  Output output(gumbo_parse_with_options(&options, html.data(), html.size()),
                [](GumboOutput* parsed) { gumbo_destroy_output(&kGumboDefaultOptions, parsed); });
  if (!output) return collapse_white_space(html);
  std::string text;
  text.reserve(html.size());
  append_text(output->root, text);
  return collapse_white_space(text);
}

}  // namespace korvane
