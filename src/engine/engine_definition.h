// Engine definition files: one JSON object per engine, read into a
// SearchEngine and checked whole before it is used. See engines/*.json and
// the README for the format.
#ifndef KORVANE_ENGINE_ENGINE_DEFINITION_H_
#define KORVANE_ENGINE_ENGINE_DEFINITION_H_

#include <string>
#include <string_view>

#include "engine/search_engine.h"
#include "text/status.h"

namespace korvane {

// Definition files larger than this are refused unread.
inline constexpr std::size_t kMaxDefinitionBytes = std::size_t{1} << 20;

// Reads the definition in `text`; `source` (the file's path) names it in
// SearchEngine::source. On failure `engine` is unspecified and the status says
// which field is wrong and how ("字段 count.rule: ..."), without the file name.
Status parse_engine_definition(std::string_view text, const std::string& source,
                               SearchEngine& engine);

// Reads and parses the file at `path`; the status names the file.
Status load_engine_definition(const std::string& path, SearchEngine& engine);

}  // namespace korvane

#endif  // KORVANE_ENGINE_ENGINE_DEFINITION_H_
