// The one form of magnet link the program hands on: to the system's open
// action in the desktop program and to the link output of korvane-search.
#ifndef KORVANE_SEARCH_MAGNET_LINK_H_
#define KORVANE_SEARCH_MAGNET_LINK_H_

#include <string_view>

namespace korvane {

// True for "magnet:?xt=urn:btih:" followed by exactly 40 hexadecimal digits
// or 32 base-32 characters (A-Z, 2-7; either letter case) and nothing else.
// Anything more (a further parameter, a space, a line break) makes it false,
// so a site's text cannot smuggle parameters into the link.
bool is_well_formed_magnet(std::string_view link);

}  // namespace korvane

#endif  // KORVANE_SEARCH_MAGNET_LINK_H_
