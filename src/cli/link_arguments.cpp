#include "cli/link_arguments.h"

#include "text/text_utils.h"

namespace korvane::cli {

std::vector<std::string> links_from_arguments(const std::vector<std::string>& arguments,
                                              std::istream& in) {
  std::vector<std::string> links;
  for (const std::string& argument : arguments) {
    if (argument != "-") {
      links.push_back(argument);
      continue;
    }
    for (std::string line; std::getline(in, line);) {
      const std::string_view link = trim_ascii_white_space(line);
      if (!link.empty()) links.emplace_back(link);
    }
  }
  return links;
}

}  // namespace korvane::cli
