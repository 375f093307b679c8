// Text written into markup: a page of the demo sites (HTML) or an answer of
// the Torznab server (XML), so that no text from a site or a request can
// change the document's structure or make it ill-formed.
#ifndef KORVANE_TEXT_MARKUP_ESCAPE_H_
#define KORVANE_TEXT_MARKUP_ESCAPE_H_

#include <string>
#include <string_view>

namespace korvane {

enum class Markup { kHtml, kXml };

// `text` as an element's character data or a quoted attribute's value: the
// five markup characters as references ("'" as "&#39;" in HTML, "&apos;" in
// XML); in HTML every control character (C0 and DEL) as a numeric reference,
// so that it shows and never breaks a line of the page; in XML the C0
// controls that XML 1.0 forbids (all but tab, line feed and carriage return)
// left out. Ill-formed UTF-8 (split as next_utf8_char splits it) and, in XML,
// U+FFFE and U+FFFF become U+FFFD. Thread-safe.
std::string escape_markup(std::string_view text, Markup kind);

}  // namespace korvane

#endif  // KORVANE_TEXT_MARKUP_ESCAPE_H_
