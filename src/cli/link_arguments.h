// The magnet links a command takes (--swarm, --send-to): on the command line,
// or "-" for standard input.
#ifndef KORVANE_CLI_LINK_ARGUMENTS_H_
#define KORVANE_CLI_LINK_ARGUMENTS_H_

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "text/status.h"

namespace korvane::cli {

// The longest line of standard input taken as a link: far above any magnet
// link with its trackers, far below what would fill the memory.
inline constexpr std::size_t kMaxLinkLineBytes = std::size_t{64} << 10;

// Each argument, and for "-" every line of `in` that is not blank, without
// the blanks around it, into `links`. A line longer than kMaxLinkLineBytes
// is a fault that names it; it is never read whole.
Status links_from_arguments(const std::vector<std::string>& arguments, std::istream& in,
                            std::vector<std::string>& links);

}  // namespace korvane::cli

#endif  // KORVANE_CLI_LINK_ARGUMENTS_H_
