// The engines a program offers: the built-in definitions, then the user's
// definition files, then those of folders given on the command line, with
// the hosts of the settings file and the environment applied.
#ifndef KORVANE_ENGINE_ENGINE_CATALOGUE_H_
#define KORVANE_ENGINE_ENGINE_CATALOGUE_H_

#include <string>
#include <vector>

#include "engine/engine_hosts.h"
#include "engine/search_engine.h"
#include "text/status.h"
#include "user/user_settings.h"

namespace korvane {

// The source of a built-in engine, as shown, starts with this (the engine's
// `builtin` flag tells it apart).
inline constexpr std::string_view kBuiltinSource = "(内置) ";

// The built-in engines, in the order 引擎1, 引擎2, 引擎3, with placeholder
// hosts. Loaded from the compiled-in files once.
const EngineCatalogue& builtin_engines();

struct LoadedEngines {
  EngineCatalogue engines;
  // One message for each file or setting that could not be used (naming the
  // file, the field and the fault); everything else is still loaded.
  std::vector<std::string> problems;
  // The proxy of the settings file; "" when none is set.
  std::string proxy;
  // The settings file read ("" when there is no config folder).
  std::string settings_file;
  // The notice check of the settings file: on or off, and the page's
  // address ("" for the built-in one).
  bool notice = true;
  std::string notice_url;
  // The local library's settings: kept or not, and its size limit.
  bool library = true;
  long long library_max_rows = kDefaultLibraryMaxRows;
  // Everything the settings file holds (the swarm check's settings among it).
  UserSettings settings;
};

// The *.json files of `dir`, in file-name order, added to `engines`: a file
// whose label equals an engine's replaces it, the others are appended; a file
// that replaces another user file is named in `problems` with the file it
// replaced. A missing folder adds nothing; `report_missing` names it in
// `problems`.
void add_engine_folder(const std::string& dir, bool report_missing, EngineCatalogue& engines,
                       std::vector<std::string>& problems);

// The built-in engines, then `config_dir`/engines/*.json, then each of
// `extra_dirs`; then the hosts of `config_dir`/engines.json and of the
// environment. `config_dir` "" reads no user files.
LoadedEngines load_engines(const std::vector<std::string>& extra_dirs,
                           const std::string& config_dir);

// The bytes of a sample page of `engine` (relative to its definition file,
// or compiled in for a built-in engine).
Status read_sample_page(const SearchEngine& engine, const EngineSample& sample, std::string& bytes);

}  // namespace korvane

#endif  // KORVANE_ENGINE_ENGINE_CATALOGUE_H_
