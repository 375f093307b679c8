// Where what a torrent's swarm says contradicts what the site said, or where
// its files look like a trap: the warnings of a check.
#ifndef KORVANE_SWARM_SWARM_WARNINGS_H_
#define KORVANE_SWARM_SWARM_WARNINGS_H_

#include <string_view>
#include <vector>

#include "torrent/swarm_result.h"

namespace korvane {

// The warnings for a result with metadata (none without), in this order:
//  - kSizeMismatch: the torrent's size differs from `site_size` (the size
//    the site printed, size_in_bytes; "" or unreadable: no check) by more
//    than 10 % of the site's size;
//  - kDoubleExtension: files named like "movie.mp4.exe", a program's
//    extension after a media, document, picture or archive extension;
//  - kExecutable: other programs and shortcuts (.exe, .scr, .bat, .lnk,
//    .vbs, .js …) in a torrent whose name or other files look like video or
//    audio.
// Extensions are compared in any letter case, and the blanks and dots that
// Windows drops at the end of a file name are dropped first. Each kind gives
// at most one warning, naming up to three files.
std::vector<SwarmWarning> swarm_warnings(const SwarmResult& result, std::string_view site_size);

}  // namespace korvane

#endif  // KORVANE_SWARM_SWARM_WARNINGS_H_
