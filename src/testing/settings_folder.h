// A test fixture with a config folder of its own, emptied before each test
// and removed after it; the settings file is engines.json inside it.
#ifndef KORVANE_TESTING_SETTINGS_FOLDER_H_
#define KORVANE_TESTING_SETTINGS_FOLDER_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace korvane::testing {

class SettingsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("korvane_settings_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string settings() const { return (dir_ / "engines.json").string(); }
  void write_settings(const std::string& text) const { std::ofstream(settings()) << text; }

  std::filesystem::path dir_;
};

}  // namespace korvane::testing

#endif  // KORVANE_TESTING_SETTINGS_FOLDER_H_
