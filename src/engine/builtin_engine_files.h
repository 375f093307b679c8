// The files of the built-in engines (the repository's engines folder: their
// definitions and sample pages), compiled into the program so that it works
// without being installed.
#ifndef KORVANE_ENGINE_BUILTIN_ENGINE_FILES_H_
#define KORVANE_ENGINE_BUILTIN_ENGINE_FILES_H_

#include <span>
#include <string_view>

namespace korvane {

struct EmbeddedFile {
  std::string_view name;  // relative to the engines folder: "engine1.json"
  std::string_view contents;
};

// Sorted by name. Constant-initialized, so usable from static initializers.
std::span<const EmbeddedFile> builtin_engine_files();

}  // namespace korvane

#endif  // KORVANE_ENGINE_BUILTIN_ENGINE_FILES_H_
