// Texts from sites made safe to show on a terminal or in a message, and
// the columns they take there.
#ifndef KORVANE_TEXT_PRINTABLE_H_
#define KORVANE_TEXT_PRINTABLE_H_

#include <string>
#include <string_view>

namespace korvane {

// Replaces control characters (C0, DEL, C1) and bidirectional controls
// (is_unsafe_for_display) by U+FFFD, so that a site's text can neither drive
// the terminal nor show its characters in another order (U+202E before "gpj.exe" shows "exe.jpg").
std::string printable(std::string_view utf8);
// printable() for a text of lines and columns: line breaks and tabs stay.
std::string printable_lines(std::string_view utf8);

// Columns a character takes on a terminal: East Asian wide and full-width
// characters two, combining marks and zero-width characters none, anything
// else (U+FFFD, which stands for ill-formed bytes, among it) one.
int char_display_width(char32_t code);

// Columns a text takes on a terminal: East Asian wide and full-width
// characters count two, combining marks and zero-width characters none.
int display_width(std::string_view utf8);

}  // namespace korvane

#endif  // KORVANE_TEXT_PRINTABLE_H_
