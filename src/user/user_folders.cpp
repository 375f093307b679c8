#include "user/user_folders.h"

#include <cstdlib>

namespace korvane {
namespace {

struct FolderRule {
  const char* variable;
  const char* under_home;
};

FolderRule rule_of(UserFolder folder) {
  switch (folder) {
    case UserFolder::kConfig:
      return {"XDG_CONFIG_HOME", "/.config"};
    case UserFolder::kState:
      return {"XDG_STATE_HOME", "/.local/state"};
    case UserFolder::kData:
      return {"XDG_DATA_HOME", "/.local/share"};
    case UserFolder::kCache:
      return {"XDG_CACHE_HOME", "/.cache"};
  }
  return {"XDG_CONFIG_HOME", "/.config"};
}

// The variable's value when it is an absolute path, else "".
std::string absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

std::string user_base_folder(UserFolder folder) {
  const FolderRule rule = rule_of(folder);
  if (std::string set = absolute_variable(rule.variable); !set.empty()) return set;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return "";
  return std::string(home) + rule.under_home;
}

std::string program_folder(UserFolder folder) {
  const std::string base = user_base_folder(folder);
  return base.empty() ? base : base + "/korvane";
}

std::string program_file(UserFolder folder, std::string_view name) {
  const std::string dir = program_folder(folder);
  return dir.empty() ? dir : dir + "/" + std::string(name);
}

std::string user_runtime_folder() { return absolute_variable("XDG_RUNTIME_DIR"); }

}  // namespace korvane
