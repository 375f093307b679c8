// The text that a piece of a web page shows: what a browser would render of
// an HTML fragment captured from a result page, as one line.
#ifndef KORVANE_WEB_HTML_TEXT_H_
#define KORVANE_WEB_HTML_TEXT_H_

#include <string>
#include <string_view>

namespace korvane {

// The text of the HTML fragment `html` (UTF-8): character references decoded
// as a browser decodes them (every named reference of HTML, decimal and hex
// ones, the legacy forms without ";"), tags and comments removed with their
// markup (the text inside a tag pair is kept; <br> and block elements stand
// for a space), then white space (ASCII and no-break spaces) collapsed to one
// space and trimmed. Text without "&" or "<" only has its white space
// collapsed. Thread-safe.
std::string html_to_text(std::string_view html);

// White space (ASCII and U+00A0) collapsed to one space, trimmed at both ends.
std::string collapse_white_space(std::string_view text);

}  // namespace korvane

#endif  // KORVANE_WEB_HTML_TEXT_H_
