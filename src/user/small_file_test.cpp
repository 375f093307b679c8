// read_small_file: what it reads, what it refuses, and that only a file that
// does not exist is reported as not found.
#include "user/small_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

namespace korvane {
namespace {

namespace fs = std::filesystem;

class SmallFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("korvane-small-file-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(SmallFileTest, OnlyAMissingFileIsNotFound) {
  const auto write = [](const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  };
  struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    Status::Kind kind;
    const char* contents;
  } cases[] = {
      {"a file", [&](const fs::path& p) { write(p, "abc"); }, Status::Kind::kOk, "abc"},
      {"an empty file", [&](const fs::path& p) { write(p, ""); }, Status::Kind::kOk, ""},
      {"no file", [](const fs::path&) {}, Status::Kind::kNotFound, ""},
      {"a link to no file", [&](const fs::path& p) { fs::create_symlink(dir_ / "gone", p); },
       Status::Kind::kNotFound, ""},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, Status::Kind::kFailed, ""},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       Status::Kind::kFailed, ""},
      {"too large", [&](const fs::path& p) { write(p, std::string(11, 'x')); },
       Status::Kind::kFailed, ""},
  };
  for (const auto& c : cases) {
    const fs::path path = dir_ / "file";
    fs::remove_all(path);
    c.make(path);
    std::string contents = "stale";
    const Status status = read_small_file(path.string(), 10, contents);
    EXPECT_EQ(status.kind(), c.kind) << c.name << ": " << status.message();
    if (status) {
      EXPECT_EQ(contents, c.contents) << c.name;
    } else {
      EXPECT_NE(status.message().find(path.string()), std::string::npos) << c.name;
    }
  }
  // A folder on the way that is missing too.
  std::string contents;
  EXPECT_TRUE(read_small_file((dir_ / "no" / "file").string(), 10, contents).is_not_found());
}

// read_small_json tells a file it could not read (null) from one that is no
// JSON (discarded), and names the file in both.
TEST_F(SmallFileTest, ReadsJsonAndTellsAFileThatIsNoJson) {
  struct {
    const char* name;
    const char* text;  // nullptr: no file
    Status::Kind kind;
    bool discarded;
  } cases[] = {
      {"an object", R"({"b": [1, "二"], "a": null})", Status::Kind::kOk, false},
      {"a number", "12", Status::Kind::kOk, false},
      {"no file", nullptr, Status::Kind::kNotFound, false},
      {"no JSON", "{\"a\": ", Status::Kind::kFailed, true},
      {"an empty file", "", Status::Kind::kFailed, true},
      {"too large", "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13]", Status::Kind::kFailed, false},
  };
  const fs::path path = dir_ / "file.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path);
    if (c.text != nullptr) std::ofstream(path, std::ios::binary) << c.text;
    nlohmann::json json = {{"stale", true}};
    const Status status = read_small_json(path.string(), 32, &json);
    EXPECT_EQ(status.kind(), c.kind) << status.message();
    EXPECT_EQ(json.is_discarded(), c.discarded);
    if (!status) {
      EXPECT_NE(status.message().find(path.string()), std::string::npos) << status.message();
      if (!c.discarded) {
        EXPECT_TRUE(json.is_null());
      }
    } else {
      EXPECT_EQ(json, nlohmann::json::parse(c.text));
    }
  }
  // An ordered document keeps the file's order of keys.
  std::ofstream(path, std::ios::binary) << R"({"b": 1, "a": 2})";
  nlohmann::ordered_json ordered;
  ASSERT_TRUE(read_small_json(path.string(), 32, &ordered));
  EXPECT_EQ(ordered.begin().key(), "b");
}

// A settings file kept elsewhere and linked into the config folder: each
// kind of link stays a link, and the file it leads to gets the contents.
TEST_F(SmallFileTest, AWriteThroughALinkReplacesTheFileItLeadsTo) {
  fs::create_directories(dir_ / "kept");
  const struct {
    const char* name;
    std::function<void(const fs::path& link)> make;
    fs::path file;  // what the link leads to
  } cases[] = {
      {"absolute", [&](const fs::path& link) { fs::create_symlink(dir_ / "kept/a.json", link); },
       dir_ / "kept/a.json"},
      {"relative", [](const fs::path& link) { fs::create_symlink("kept/b.json", link); },
       dir_ / "kept/b.json"},
      {"chain",
       [&](const fs::path& link) {
         fs::create_symlink("c.json", dir_ / "kept/c-link.json");
         fs::create_symlink(dir_ / "kept/c-link.json", link);
       },
       dir_ / "kept/c.json"},
      {"to a file not yet made",
       [&](const fs::path& link) { fs::create_symlink(dir_ / "kept/d.json", link); },
       dir_ / "kept/d.json"},
  };
  for (const auto& c : cases) {
    const fs::path link = dir_ / (std::string("link-") + c.name);
    if (c.name != std::string("to a file not yet made")) std::ofstream(c.file) << "old";
    c.make(link);
    ASSERT_TRUE(write_file_atomically(link.string(), "new", 0600)) << c.name;
    EXPECT_TRUE(fs::is_symlink(link)) << c.name;
    std::string read;
    ASSERT_TRUE(read_small_file(c.file.string(), 100, read)) << c.name;
    EXPECT_EQ(read, "new") << c.name;
    EXPECT_EQ(fs::status(c.file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << c.name;
  }
  // Nothing was left beside the files.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_ / "kept")) ++files;
  EXPECT_EQ(files, 5);
}

}  // namespace
}  // namespace korvane
