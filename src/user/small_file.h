// Reading and writing the program's own small files (definitions, settings)
// so that no file can hang, crash or flood the program.
#ifndef KORVANE_USER_SMALL_FILE_H_
#define KORVANE_USER_SMALL_FILE_H_

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "text/status.h"

namespace korvane {

// Reads a whole regular file of at most `max_bytes`; a directory, a FIFO, a
// device or a larger file is refused without being read. A file that does
// not exist is a not-found Status. Messages name the file.
Status read_small_file(const std::string& path, std::size_t max_bytes, std::string& contents);

// Reads a small file (read_small_file) and parses it as JSON into `*out`.
// A file that does not exist is read_small_file's not-found Status, and one
// that cannot be read its failure, with `*out` null; a file that is no JSON
// is a failure "path: 不是有效的 JSON" with `*out` discarded
// (out->is_discarded()), so that a caller can tell a damaged file from one
// it could not read. Whether the JSON has the shape the caller wants is
// the caller's to check.
Status read_small_json(const std::string& path, std::size_t max_bytes, nlohmann::json* out);
Status read_small_json(const std::string& path, std::size_t max_bytes, nlohmann::ordered_json* out);

// Replaces the file at `path` with `contents`: written under a temporary name
// in the same folder, then renamed over it, so a reader never sees half a
// file. Creates the folder when it is missing. The new file gets `mode` (less
// the umask); 0600 keeps a file with secrets from other users. When `path`
// is a symbolic link (or a chain of them) the file it leads to is replaced
// (link_target), and the link stays.
Status write_file_atomically(const std::string& path, const std::string& contents,
                             unsigned mode = 0644);

// The file that `path` leads to through symbolic links (relative ones
// against the link's folder), or `path` when it is no link; a link to a
// missing file leads to that file's path.
std::string link_target(const std::string& path);

}  // namespace korvane

#endif  // KORVANE_USER_SMALL_FILE_H_
