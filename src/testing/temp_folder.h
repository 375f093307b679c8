// A folder of a test's own under the system's temporary folder, made with a
// unique name (mkdtemp) and removed with everything in it at the end.
#ifndef KORVANE_TESTING_TEMP_FOLDER_H_
#define KORVANE_TESTING_TEMP_FOLDER_H_

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace korvane::testing {

class TempFolder {
 public:
  // The folder's name starts with `prefix`.
  explicit TempFolder(const std::string& prefix = "korvane-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace korvane::testing

#endif  // KORVANE_TESTING_TEMP_FOLDER_H_
