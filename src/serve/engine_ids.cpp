#include "serve/engine_ids.h"

#include <algorithm>
#include <set>

#include "engine/engine_catalogue.h"

namespace korvane {
namespace {

bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The definition file's name without its folders and ".json".
std::string file_stem(std::string_view source) {
  if (source.starts_with(kBuiltinSource)) source.remove_prefix(kBuiltinSource.size());
  const size_t slash = source.find_last_of('/');
  if (slash != std::string_view::npos) source.remove_prefix(slash + 1);
  if (source.ends_with(".json")) source.remove_suffix(5);
  return std::string(source);
}

}  // namespace

std::string slug(std::string_view text) {
  std::string out;
  bool gap = false;
  for (char c : text) {
    if (ascii_alnum(c)) {
      if (gap && !out.empty()) out += '-';
      gap = false;
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    } else {
      gap = true;
    }
  }
  return out;
}

std::vector<std::string> engine_ids(const EngineCatalogue& engines) {
  std::vector<std::string> ids;
  std::set<std::string> taken;
  for (const SearchEngine& engine : engines) {
    const bool plain = std::none_of(engine.label.begin(), engine.label.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    std::string id = slug(plain ? engine.label : file_stem(engine.source));
    if (id.empty() || id == kAllEnginesId) id = "engine";
    std::string unique = id;
    for (int n = 2; taken.count(unique) != 0; ++n) unique = id + "-" + std::to_string(n);
    taken.insert(unique);
    ids.push_back(unique);
  }
  return ids;
}

}  // namespace korvane
