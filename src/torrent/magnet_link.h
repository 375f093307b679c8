// The one form of magnet link the program hands on (to the system's open
// action in the desktop program and to the link output of korvane-search),
// and the reading of the links that sites print.
#ifndef KORVANE_TORRENT_MAGNET_LINK_H_
#define KORVANE_TORRENT_MAGNET_LINK_H_

#include <string>
#include <string_view>

namespace korvane {

// True for "magnet:?xt=urn:btih:" followed by exactly 40 hexadecimal digits
// or 32 base-32 characters (A-Z, 2-7; either letter case), then any number of
// parameters "&key=value" whose key is letters, digits, ".", "_" or "-" and
// whose value is percent-encoded (unreserved characters, ":/@!$*+,;=?" and
// "%" with two hex digits, nothing else). A space, a line break, a quote, a
// "#" or a raw non-ASCII byte makes it false, so a site's text cannot smuggle
// anything into the link.
bool is_well_formed_magnet(std::string_view link);

// The hash of a link that begins with "magnet:?xt=urn:btih:": the text after
// that up to the first "&" (not checked); "" for any other link.
std::string_view magnet_hash_text(std::string_view link);

// A magnet link as a site printed it ("magnet:?..." in any letter case, "&"
// written as "&amp;" or not), made well-formed: its first "xt=urn:btih:"
// parameter with a 40-hex or 32-base-32 hash (as written) first, then every
// other parameter in the site's order, each value percent-encoded where it
// was not (a tracker listed twice and every "dn" after the first left out;
// a parameter without a key or "=" dropped). "" when the text is no magnet
// link or holds no such hash.
std::string site_magnet_link(std::string_view text);

// A link the user gave (pasted, typed, on standard input), made
// well-formed: a well-formed link as it is; a bare info-hash (40 hex digits
// or 32 base-32 characters) as the link of that hash; any other "magnet:?"
// text with a valid btih hash as site_magnet_link() makes it (so a name
// with spaces, "(" or "[" is percent-encoded, not refused). Blanks around
// the text are ignored. "" when it holds no such hash.
std::string user_magnet_link(std::string_view text);

// `link` (well-formed) with "&dn=" and `name`, percent-encoded, at its end
// when it has no "dn" and `name` is not empty; else `link` as it is.
std::string named_magnet_link(std::string_view link, std::string_view name);

// The first "dn" (display name) of a link, percent-decoded with "+" read as
// a space; "" when it has none.
std::string magnet_display_name(std::string_view link);

// True when `text` begins with "magnet:" in any letter case.
bool looks_like_magnet_link(std::string_view text);

// `link` (well-formed) with the trackers ("tr") of `other` that it lacks
// added at its end, in `other`'s order. The rest of `link` stays as it is.
std::string merge_magnet_trackers(std::string_view link, std::string_view other);

}  // namespace korvane

#endif  // KORVANE_TORRENT_MAGNET_LINK_H_
