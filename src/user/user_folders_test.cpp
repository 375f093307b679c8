#include "user/user_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace korvane {
namespace {

// Sets an environment variable (or unsets it, for nullopt) for the life of
// the object, then gives it back its value.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }
  ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserFolders, AnUnusableVariableFallsBackToTheDefaultUnderHome) {
  struct Folder {
    UserFolder folder;
    const char* variable;
    const char* under_home;
  } const folders[] = {{UserFolder::kConfig, "XDG_CONFIG_HOME", "/.config"},
                       {UserFolder::kState, "XDG_STATE_HOME", "/.local/state"},
                       {UserFolder::kData, "XDG_DATA_HOME", "/.local/share"},
                       {UserFolder::kCache, "XDG_CACHE_HOME", "/.cache"}};
  struct Case {
    std::optional<std::string> variable;
    std::optional<std::string> home;
    const char* base;  // "~" stands for the default under HOME
  } const cases[] = {
      {"/x/y", "/h", "/x/y"},
      {"/x/y", std::nullopt, "/x/y"},  // an absolute variable needs no HOME
      {std::nullopt, "/h", "~"},
      {"", "/h", "~"},
      {"relative/dir", "/h", "~"},
      {"./dir", "/h", "~"},
      {"~/dir", "/h", "~"},  // no shell here: "~" is a relative name
      {std::nullopt, std::nullopt, ""},
      {"", "", ""},
      {"relative", std::nullopt, ""},
  };
  for (const Folder& f : folders) {
    for (const Case& c : cases) {
      const ScopedVariable variable(f.variable, c.variable);
      const ScopedVariable home("HOME", c.home);
      const std::string expected =
          std::string(c.base) == "~" ? "/h" + std::string(f.under_home) : c.base;
      const std::string where = std::string(f.variable) + "=" + c.variable.value_or("(unset)") +
                                " HOME=" + c.home.value_or("(unset)");
      EXPECT_EQ(user_base_folder(f.folder), expected) << where;
      EXPECT_EQ(program_folder(f.folder), expected.empty() ? "" : expected + "/korvane") << where;
      EXPECT_EQ(program_file(f.folder, "a.json"),
                expected.empty() ? "" : expected + "/korvane/a.json")
          << where;
    }
  }
}

TEST(UserFolders, TheRuntimeFolderIsTakenOnlyWhenAbsolute) {
  const ScopedVariable home("HOME", "/h");  // never a fallback
  const struct {
    std::optional<std::string> value;
    const char* folder;
  } cases[] = {{"/run/user/1000", "/run/user/1000"}, {std::nullopt, ""}, {"", ""}, {"run", ""}};
  for (const auto& c : cases) {
    const ScopedVariable runtime("XDG_RUNTIME_DIR", c.value);
    EXPECT_EQ(user_runtime_folder(), c.folder) << c.value.value_or("(unset)");
  }
}

}  // namespace
}  // namespace korvane
