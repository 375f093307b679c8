// Reading and writing the program's own small files (definitions, settings)
// so that no file can hang, crash or flood the program.
#ifndef KORVANE_SEARCH_SMALL_FILE_H_
#define KORVANE_SEARCH_SMALL_FILE_H_

#include <cstddef>
#include <string>

#include "text/status.h"

namespace korvane {

// Reads a whole regular file of at most `max_bytes`; a directory, a FIFO, a
// device or a larger file is refused without being read. A file that does
// not exist is a not-found Status. Messages name the file.
Status read_small_file(const std::string& path, std::size_t max_bytes, std::string& contents);

// Replaces the file at `path` with `contents`: written under a temporary name
// in the same folder, then renamed over it, so a reader never sees half a
// file. Creates the folder when it is missing.
Status write_file_atomically(const std::string& path, const std::string& contents);

}  // namespace korvane

#endif  // KORVANE_SEARCH_SMALL_FILE_H_
