// korvane-search and the local library: searches of the demo sites fill it,
// --offline reads it, and a library that cannot be used never stops a
// search.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "cli/cli_test_support.h"
#include "demo/demo_sites.h"
#include "library/result_library.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

std::set<std::string> links_of(const std::string& json_text) {
  const nlohmann::json rows = nlohmann::json::parse(json_text, nullptr, false);
  std::set<std::string> links;
  if (!rows.is_array()) return links;
  for (const auto& row : rows) links.insert(row["magnet"].get<std::string>());
  return links;
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class LibraryCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ignored;
    fs::remove_all(fs::path(library_path()).parent_path(), ignored);
    ASSERT_TRUE(demo_.start(DemoOptions{}));
  }

  Outcome search(std::vector<std::string> args) {
    args.insert(args.begin(), {"--host", "1=" + demo_.host(), "--host", "2=" + demo_.host(),
                               "--host", "3=" + demo_.host(), "-f", "json", "-q"});
    return run_search(args);
  }

  DemoSites demo_;
};

TEST_F(LibraryCliTest, OfflineFindsWhatEarlierSearchesFound) {
  const Outcome films = search({"-e", "1", "电影"});
  const Outcome ubuntu = search({"-e", "2", "ubuntu"});
  ASSERT_EQ(films.exit_code, 0) << films.err;
  ASSERT_EQ(ubuntu.exit_code, 0) << ubuntu.err;
  EXPECT_EQ(films.err, "");
  const std::set<std::string> film_links = links_of(films.out);
  const std::set<std::string> ubuntu_links = links_of(ubuntu.out);
  ASSERT_FALSE(film_links.empty());

  // Every row of the search comes back from the library, by the keyword
  // itself, by a part of it, in another letter case.
  EXPECT_EQ(links_of(search({"--offline", "电影"}).out), film_links);
  const Outcome part = search({"--offline", "影"});
  EXPECT_EQ(part.exit_code, 0);
  EXPECT_TRUE(std::includes(links_of(part.out).begin(), links_of(part.out).end(),
                            film_links.begin(), film_links.end()));
  EXPECT_EQ(links_of(search({"--offline", "UBUNTU"}).out), ubuntu_links);

  // Filters work as on a search of the sites.
  const std::set<std::string> big = links_of(search({"--min-size", "1GB", "电影"}).out);
  EXPECT_EQ(links_of(search({"--offline", "--min-size", "1GB", "电影"}).out), big);
  EXPECT_LT(big.size(), film_links.size());

  // The engines that found a row are its sources.
  const nlohmann::json rows = nlohmann::json::parse(search({"--offline", "ubuntu"}).out);
  EXPECT_EQ(rows[0]["engines"], nlohmann::json::array({"引擎2"}));

  const Outcome cleared = run_search({"--clear-library"});
  EXPECT_EQ(cleared.exit_code, 0) << cleared.err;
  EXPECT_EQ(search({"--offline", "电影"}).exit_code, 3);

  const Outcome nothing = search({"--offline", "没有这个词"});
  EXPECT_EQ(nothing.exit_code, 3);
  EXPECT_EQ(nothing.out, "");
  EXPECT_NE(nothing.err.find("本地库中没有找到相关的结果"), std::string::npos);
}

TEST_F(LibraryCliTest, NoLibraryWritesNothing) {
  ASSERT_EQ(search({"--no-library", "电影"}).exit_code, 0);
  EXPECT_FALSE(fs::exists(library_path()));
  const Outcome offline = search({"--offline", "电影"});
  EXPECT_EQ(offline.exit_code, 3) << offline.err;
}

// A file that is not a library is said once; the search of the sites goes on
// and the file stays as it was. --offline cannot go on, and says so.
TEST_F(LibraryCliTest, AnUnusableLibraryIsReportedAndLeftAlone) {
  fs::create_directories(fs::path(library_path()).parent_path());
  std::ofstream(library_path(), std::ios::binary) << std::string(4096, 'x');
  const Outcome outcome = search({"电影"});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_FALSE(links_of(outcome.out).empty());
  EXPECT_NE(outcome.err.find("已损坏"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("这次的结果不存入本地库"), std::string::npos) << outcome.err;
  EXPECT_EQ(file_bytes(library_path()), std::string(4096, 'x'));

  const Outcome offline = search({"--offline", "电影"});
  EXPECT_EQ(offline.exit_code, 1);
  EXPECT_NE(offline.err.find(library_path()), std::string::npos) << offline.err;
}

// The words that run a program with `folder` on a read-only file system: a
// read-only bind mount in a user namespace of its own, which needs no
// privilege and stops root too. Empty when this machine cannot make one.
std::vector<std::string> read_only_folder_prefix(const fs::path& folder) {
  const fs::path unshare = "/usr/bin/unshare";
  if (!fs::exists(unshare)) return {};
  std::vector<std::string> prefix = {unshare.string(),
                                     "--map-root-user",
                                     "--mount",
                                     "/bin/sh",
                                     "-c",
                                     "mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"",
                                     folder.string()};
  std::vector<std::string> probe = prefix;
  probe.push_back("/bin/true");
  if (run_program(probe).exit_code != 0) return {};
  return prefix;
}

// A library on a read-only file system is read, never written: --offline
// lists its rows, a search of the sites shows its rows and says they are not
// kept because the library is read-only, and --clear-library refuses.
TEST_F(LibraryCliTest, AReadOnlyLibraryIsReadAndNeverWritten) {
  const Outcome films = search({"-e", "1", "电影"});
  ASSERT_EQ(films.exit_code, 0) << films.err;
  const std::set<std::string> film_links = links_of(films.out);
  ASSERT_FALSE(film_links.empty());
  const std::string before = file_bytes(library_path());
  ASSERT_FALSE(fs::exists(library_path() + "-shm"));

  const std::vector<std::string> prefix =
      read_only_folder_prefix(fs::path(library_path()).parent_path());
  if (prefix.empty()) GTEST_SKIP() << "unshare cannot make a read-only bind mount here";
  auto read_only_run = [&](std::vector<std::string> args) {
    std::vector<std::string> command = prefix;
    command.insert(command.end(), {KORVANE_SEARCH_BIN, "--host", "1=" + demo_.host(), "--host",
                                   "2=" + demo_.host(), "-f", "json", "-q"});
    command.insert(command.end(), args.begin(), args.end());
    return run_program(command);
  };

  const Outcome offline = read_only_run({"--offline", "电影"});
  EXPECT_EQ(offline.exit_code, 0) << offline.err;
  EXPECT_EQ(links_of(offline.out), film_links);
  EXPECT_EQ(offline.err, "");

  const Outcome ubuntu = read_only_run({"-e", "2", "ubuntu"});
  EXPECT_EQ(ubuntu.exit_code, 0) << ubuntu.err;
  EXPECT_FALSE(links_of(ubuntu.out).empty());
  EXPECT_NE(ubuntu.err.find(library_path() + " 是只读的"), std::string::npos) << ubuntu.err;
  EXPECT_NE(ubuntu.err.find("这次的结果不存入本地库"), std::string::npos) << ubuntu.err;

  const Outcome clear = read_only_run({"--clear-library"});
  EXPECT_NE(clear.exit_code, 0);
  EXPECT_NE(clear.err.find("只读"), std::string::npos) << clear.err;
  EXPECT_NE(clear.err.find("无法清空"), std::string::npos) << clear.err;
  EXPECT_EQ(clear.err.find("已清空"), std::string::npos) << clear.err;

  EXPECT_EQ(file_bytes(library_path()), before);
}

// Two searches writing at once both get all their rows in.
TEST_F(LibraryCliTest, TwoSearchesWriteAtOnce) {
  DemoSites slow;
  DemoOptions options;
  options.latency = std::chrono::milliseconds(20);
  ASSERT_TRUE(slow.start(options));
  Outcome first, second;
  std::thread other([&] {
    first = run_search({"--host", "1=" + slow.host(), "-f", "json", "-q", "电影"});
  });
  second = run_search({"--host", "3=" + slow.host(), "-e", "3", "-f", "json", "-q", "电影"});
  other.join();
  ASSERT_EQ(first.exit_code, 0) << first.err;
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(first.err + second.err, "");
  std::set<std::string> both = links_of(first.out);
  for (const std::string& link : links_of(second.out)) both.insert(link);
  // The library keeps hashes in one form; the demo writes engine 3's in
  // upper case and base 32, so compare counts of distinct torrents.
  std::unique_ptr<ResultLibrary> library;
  ASSERT_TRUE(ResultLibrary::open(library_path(), &library).ok());
  int64_t rows = 0;
  ASSERT_TRUE(library->count_rows(&rows).ok());
  ResultTable merged;
  ASSERT_TRUE(library->search("电影", &merged).ok());
  EXPECT_EQ(static_cast<size_t>(rows), merged.size());
  EXPECT_GE(merged.size(), links_of(first.out).size());
  EXPECT_GE(merged.size(), links_of(second.out).size());
  EXPECT_LE(merged.size(), both.size());
}

// Killed in the middle of a search, korvane-search leaves a library that
// opens and holds the rows of every page that had come.
TEST_F(LibraryCliTest, AKilledSearchLeavesALibraryThatOpens) {
  const Outcome full = search({"--no-library", "电影"});
  const std::set<std::string> all = links_of(full.out);

  DemoOptions options;
  options.stall_pages = {14};  // the last page of 137 hits
  DemoSites held;
  ASSERT_TRUE(held.start(options));
  const Outcome killed =
      run_search({"--host", "1=" + held.host(), "-f", "json", "-q", "电影"}, [&](pid_t pid) {
        while (held.stalled_requests() == 0 || held.request_log().size() < 14) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // pages 1-13 written
        kill(pid, SIGKILL);
      });
  EXPECT_TRUE(killed.killed);

  std::unique_ptr<ResultLibrary> library;
  const Status opened = ResultLibrary::open(library_path(), &library);
  ASSERT_TRUE(opened.ok()) << opened.message();
  ResultTable rows;
  ASSERT_TRUE(library->search("电影", &rows).ok());
  std::set<std::string> kept;
  for (const ResultRow& row : rows) kept.insert(row.magnet);
  // Page 14 holds the last 7 hits; every other row is there.
  EXPECT_TRUE(std::includes(all.begin(), all.end(), kept.begin(), kept.end()));
  EXPECT_GE(kept.size() + 7, all.size());
}

}  // namespace
}  // namespace korvane
