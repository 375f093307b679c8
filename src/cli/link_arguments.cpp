/*
 * Turns command-line arguments into a list of links, and reads standard input line by line for
 * each "-". Input is taken one byte at a time from the stream buffer, so an overlong line is
 * refused once it reaches kMaxLinkLineBytes, without buffering any more of it.
 */
#include "cli/link_arguments.h"

#include "text/text_utils.h"

namespace korvane::cli {
namespace {

// Reads the lines of `in` into `links`.
Status read_links(std::istream& in, std::vector<std::string>& links) {
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr) return Status::success();
  std::string line;
  for (size_t number = 1;; ++number) {
    line.clear();
    int c = 0;
    while ((c = buffer->sbumpc()) != std::char_traits<char>::eof() && c != '\n') {
      // The check comes before the push, so a line of exactly kMaxLinkLineBytes bytes is accepted
      // and only the next byte fails. The >> 10 shift turns 65536 into 64 for the KiB figure.
      if (line.size() == kMaxLinkLineBytes) {
        return Status::error("标准输入的第 " + std::to_string(number) + " 行超过 " +
                             std::to_string(kMaxLinkLineBytes >> 10) +
                             " KiB，不是磁力链接；每行应是一条链接");
      }
      line.push_back(static_cast<char>(c));
    }
    const std::string_view link = trim_ascii_white_space(line);
    if (!link.empty()) links.emplace_back(link);
    // A last line without a newline is still kept, because it is stored before the end is seen. A
    // second "-" finds the stream already at its end and adds nothing.
    if (c == std::char_traits<char>::eof()) return Status::success();
  }
}

}  // namespace

Status links_from_arguments(const std::vector<std::string>& arguments, std::istream& in,
                            std::vector<std::string>& links) {
  for (const std::string& argument : arguments) {
    if (argument != "-") {
      // Arguments other than "-" are stored exactly as given, without trimming.
      links.push_back(argument);
    } else if (Status s = read_links(in, links); !s) {
      return s;
    }
  }
  return Status::success();
}

}  // namespace korvane::cli
