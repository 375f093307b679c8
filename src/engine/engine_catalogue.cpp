#include "engine/engine_catalogue.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "engine/builtin_engine_files.h"
#include "engine/engine_definition.h"
#include "engine/engine_hosts.h"
#include "user/small_file.h"
#include "user/user_settings.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxSampleBytes = std::size_t{16} << 20;

// Adds `engine`, replacing the engine of the same label. A user's file that
// replaces another user's file is named: one of the two is not used.
void add_engine(SearchEngine engine, EngineCatalogue& engines, std::vector<std::string>& problems) {
  auto same = std::find_if(engines.begin(), engines.end(),
                           [&](const SearchEngine& e) { return e.label == engine.label; });
  if (same != engines.end()) {
    if (!same->builtin) {
      problems.push_back(
          engine.source + ": 名称 \"" + engine.label + "\" 与 " + same->source +
          " 的相同；用的是这个文件（后读的文件替换先读的：先按文件夹，再按文件名的顺序），" +
          same->source + " 未使用");
    }
    *same = std::move(engine);
  } else {
    engines.push_back(std::move(engine));
  }
}

EngineCatalogue load_builtin_engines() {
  EngineCatalogue engines;
  for (const EmbeddedFile& file : builtin_engine_files()) {
    if (file.name.find('/') != std::string_view::npos || !file.name.ends_with(".json")) continue;
    SearchEngine engine;
    const std::string source = std::string(kBuiltinSource) + std::string(file.name);
    if (Status status = parse_engine_definition(file.contents, source, engine); !status) {
      // The built-in files are checked by the tests; a broken one is a
      // build fault that must not go unnoticed.
      std::fprintf(stderr, "korvane: %s: %s\n", source.c_str(), status.message().c_str());
      std::abort();
    }
    engine.builtin = true;
    engines.push_back(std::move(engine));
  }
  return engines;
}

}  // namespace

const EngineCatalogue& builtin_engines() {
  static const EngineCatalogue engines = load_builtin_engines();
  return engines;
}

void add_engine_folder(const std::string& dir, bool report_missing, EngineCatalogue& engines,
                       std::vector<std::string>& problems) {
  std::error_code error;
  if (!fs::is_directory(dir, error)) {
    if (report_missing || fs::exists(dir, error)) {
      problems.push_back(dir + ": 不是可读的文件夹");
    }
    return;
  }
  std::vector<fs::path> files;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".json") files.push_back(it->path());
  }
  if (error) problems.push_back(dir + ": 无法列出文件（" + error.message() + "）");
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    SearchEngine engine;
    if (Status status = load_engine_definition(file.string(), engine); !status) {
      problems.push_back(status.message());
    } else {
      add_engine(std::move(engine), engines, problems);
    }
  }
}

LoadedEngines load_engines(const std::vector<std::string>& extra_dirs,
                           const std::string& config_dir) {
  LoadedEngines loaded;
  loaded.engines = builtin_engines();
  if (!config_dir.empty())
    add_engine_folder(config_dir + "/engines", false, loaded.engines, loaded.problems);
  for (const std::string& dir : extra_dirs)
    add_engine_folder(dir, true, loaded.engines, loaded.problems);

  if (!config_dir.empty()) {
    loaded.settings_file = config_dir + "/" + std::string(kSettingsFileName);
    UserSettings settings;
    if (Status status = read_settings(loaded.settings_file, settings); !status) {
      loaded.problems.push_back(status.message());
    }
    apply_settings_hosts(loaded.engines, settings, loaded.settings_file, &loaded.problems);
    loaded.proxy = settings.proxy;
    loaded.notice = settings.notice;
    loaded.notice_url = settings.notice_url;
    loaded.library = settings.library;
    loaded.library_max_rows = settings.library_max_rows;
    loaded.settings = settings;
  }
  apply_host_overrides(
      loaded.engines,
      hosts_from_environment(static_cast<int>(loaded.engines.size()), &loaded.problems));
  return loaded;
}

Status read_sample_page(const SearchEngine& engine, const EngineSample& sample,
                        std::string& bytes) {
  if (engine.builtin) {
    for (const EmbeddedFile& file : builtin_engine_files()) {
      if (file.name == sample.page) {
        bytes = std::string(file.contents);
        return Status::success();
      }
    }
    return Status::error(sample.page + ": 内置引擎没有这个样本页");
  }
  const fs::path path = fs::path(engine.source).parent_path() / sample.page;
  return read_small_file(path.string(), kMaxSampleBytes, bytes);
}

}  // namespace korvane
