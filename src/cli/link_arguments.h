// The magnet links a command takes (--swarm, --send-to): on the command line,
// or "-" for standard input.
#ifndef KORVANE_CLI_LINK_ARGUMENTS_H_
#define KORVANE_CLI_LINK_ARGUMENTS_H_

#include <istream>
#include <string>
#include <vector>

namespace korvane::cli {

// Each argument, and for "-" every line of `in` that is not blank, without
// the blanks around it.
std::vector<std::string> links_from_arguments(const std::vector<std::string>& arguments,
                                              std::istream& in);

}  // namespace korvane::cli

#endif  // KORVANE_CLI_LINK_ARGUMENTS_H_
