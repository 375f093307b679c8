// The jobs of korvane-search about the engines themselves: list them, check
// them against their sample pages, read a saved page as one of them would.
// Each returns the program's exit status.
#ifndef KORVANE_CLI_ENGINE_JOBS_H_
#define KORVANE_CLI_ENGINE_JOBS_H_

#include <string>

#include "engine/search_engine.h"

namespace korvane::cli {

// Engine number, label, host (and mirrors) and definition file, one engine a
// line.
int list_engines(const EngineCatalogue& engines);

// Every engine's samples: one line per engine; 0 only when none failed.
int check_engines(const EngineCatalogue& engines);

// One saved page read as a search reads its first page.
int try_engine(const SearchEngine& engine, const std::string& path, const std::string& keyword);

}  // namespace korvane::cli

#endif  // KORVANE_CLI_ENGINE_JOBS_H_
