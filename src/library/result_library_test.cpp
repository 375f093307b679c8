#include "library/result_library.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <latch>
#include <set>
#include <thread>
#include <unordered_map>

#include "library/library_writer.h"
#include "torrent/row_key.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

ResultRow row(const std::string& name, const std::string& size, int n) {
  char hash[41];
  std::snprintf(hash, sizeof hash, "%040x", n);
  return {.name = name, .size = size, .magnet = std::string("magnet:?xt=urn:btih:") + hash};
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool write_file(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// Runs `body` in a child process that sees `folder` on a read-only file
// system (a read-only bind mount in a user namespace of its own, which needs
// no privilege and stops root too). Returns what `body` returns: the
// problems it found, "" when none. `*skip` receives why it could not run.
std::string in_read_only_folder(const fs::path& folder, const std::function<std::string()>& body,
                                std::string* skip) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return "pipe failed";
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    std::string answer;
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      answer = "skip:unshare: " + std::string(strerror(errno));
    } else if (!write_file("/proc/self/setgroups", "deny") ||
               !write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
               !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") ||
               mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
               mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
               mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
                   0) {
      answer = "skip:read-only bind mount: " + std::string(strerror(errno));
    } else {
      answer = body();
    }
    [[maybe_unused]] const ssize_t n = write(pipe_fds[1], answer.data(), answer.size());
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child process failed";
  if (answer.starts_with("skip:")) {
    *skip = answer.substr(5);
    return "";
  }
  return answer;
}

std::vector<std::string> names(const ResultTable& rows) {
  std::vector<std::string> out;
  for (const ResultRow& r : rows) out.push_back(r.name);
  return out;
}

class ResultLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("korvane_library_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    path_ = (dir_ / "sub" / "library.sqlite").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<ResultLibrary> open() {
    std::unique_ptr<ResultLibrary> library;
    const Status s = ResultLibrary::open(path_, &library);
    EXPECT_TRUE(s.ok()) << s.message();
    return library;
  }
  ResultTable search(ResultLibrary& library, std::string_view text) {
    ResultTable rows;
    const Status s = library.search(text, &rows);
    EXPECT_TRUE(s.ok()) << s.message();
    return rows;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(ResultLibraryTest, FindsRowsByAnyPartOfTheirName) {
  auto library = open();
  ASSERT_TRUE(library);
  ASSERT_TRUE(library
                  ->add_rows("电影", "引擎1",
                             {row("流浪地球 电影 2019 国语中字", "2.1 GB", 1),
                              row("Ubuntu 22.04 Desktop", "3.5 GB", 2),
                              row("地球脉动 纪录片", "700 MB", 3)},
                             1000)
                  .ok());
  ResultTable bad = {row("broken link", "1 MB", 9), row("no hash", "1 MB", 10)};
  bad[0].magnet = "magnet:?xt=urn:btih:xyz";
  bad[1].magnet = "magnet:?xt=urn:btih:";
  ASSERT_TRUE(library->add_rows("电影", "引擎1", bad, 1000).ok());

  const struct {
    const char* query;
    std::vector<std::string> names;
  } cases[] = {
      {"地球", {"地球脉动 纪录片", "流浪地球 电影 2019 国语中字"}},  // two characters: a scan
      {"浪地球", {"流浪地球 电影 2019 国语中字"}},                   // the trigram index
      {"ubuntu", {"Ubuntu 22.04 Desktop"}},
      {"DESKTOP 22.04", {"Ubuntu 22.04 Desktop"}},
      {"地球　纪录", {"地球脉动 纪录片"}},  // an ideographic space between words
      {"50%", {}},
      {"\"", {}},
      {"电视剧", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> found = names(search(*library, c.query));
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = c.names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected) << c.query;
  }
  int64_t count = 0;
  ASSERT_TRUE(library->count_rows(&count).ok());
  EXPECT_EQ(count, 3);  // rows without a well-formed hash are not kept
}

TEST_F(ResultLibraryTest, ARowSeenAgainKeepsItsFirstTextsAndGainsEnginesAndKeywords) {
  auto library = open();
  ASSERT_TRUE(library);
  ASSERT_TRUE(library->add_rows("地球", "引擎2", {row("地球 第一版", "1 GB", 7)}, 100).ok());
  ResultRow again = row("地球 改名", "1.0 GB", 7);
  again.magnet = "magnet:?xt=urn:btih:" + std::string(39, '0') + "7";
  // New to the keyword "流浪" the first time only.
  for (const bool fresh : {true, false}) {
    std::vector<std::string> new_keys;
    ASSERT_TRUE(library->add_rows("流浪", "引擎1", {again}, fresh ? 200 : 150, &new_keys).ok());
    EXPECT_EQ(new_keys.size(), fresh ? 1u : 0u);
  }

  const ResultTable rows = search(*library, "地球");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "地球 第一版");
  EXPECT_EQ(rows[0].size, "1 GB");
  EXPECT_EQ(rows[0].sources, (std::vector<std::string>{"引擎1", "引擎2"}));

  for (const char* keyword : {"地球", "流浪"}) {
    std::unordered_set<std::string> keys;
    bool searched = true;
    ASSERT_TRUE(library->known_keys(keyword, &keys, &searched).ok());
    EXPECT_EQ(keys, (std::unordered_set<std::string>{"btih:" + std::string(39, '0') + "7"}));
    EXPECT_FALSE(searched);
  }
  ASSERT_TRUE(library->record_search("流浪", 300).ok());
  std::unordered_set<std::string> keys;
  bool searched = false;
  ASSERT_TRUE(library->known_keys("流浪", &keys, &searched).ok());
  EXPECT_TRUE(searched);
}

TEST_F(ResultLibraryTest, TheOldestRowsGoFirstWhenTheLibraryIsCut) {
  auto library = open();
  ASSERT_TRUE(library);
  for (int i = 1; i <= 5; ++i) {
    ASSERT_TRUE(library
                    ->add_rows("k", "引擎1", {row("row " + std::to_string(i), "1 MB", i)},
                               100 + (i == 2 ? 50 : i))
                    .ok());
  }
  ASSERT_TRUE(library->limit_rows(3).ok());
  std::vector<std::string> left = names(search(*library, "row"));
  EXPECT_EQ(left, (std::vector<std::string>{"row 2", "row 5", "row 4"}));
  ASSERT_TRUE(library->clear().ok());
  EXPECT_TRUE(search(*library, "row").empty());
}

SwarmResult found_check(int n, long long when) {
  SwarmResult check;
  char hash[41];
  std::snprintf(hash, sizeof hash, "%040x", n);
  check.hash = hash;
  check.name = "row " + std::to_string(n);
  check.size_bytes = 3'000'000'000;
  check.files = {{"row/movie.mp4", 2'999'000'000}, {"row/中文.srt", 1'000'000}};
  check.piece_bytes = 1 << 22;
  check.seeders = 4;
  check.leechers = 2;
  check.seconds = 3.5;
  check.checked_at = when;
  check.verdict = SwarmVerdict::kSeeded;
  check.warnings = {{SwarmWarningKind::kSizeMismatch, "大小与站点所列相差 50%"}};
  return check;
}

std::unordered_map<std::string, SwarmResult> checks_of(ResultLibrary& library,
                                                       const std::vector<int>& rows) {
  std::vector<std::string> keys;
  for (int n : rows) keys.push_back(row_key(row("", "", n)));
  std::unordered_map<std::string, SwarmResult> checks;
  const Status s = library.swarm_checks(keys, &checks);
  EXPECT_TRUE(s.ok()) << s.message();
  return checks;
}

// A check is kept by the torrent's hash and read back whole; a later check
// that gets no metadata says so but keeps the files an earlier one found.
TEST_F(ResultLibraryTest, ATorrentsCheckIsKeptAndALaterFailedCheckKeepsItsFiles) {
  auto library = open();
  ASSERT_TRUE(library);
  const SwarmResult found = found_check(1, 1000);
  ASSERT_TRUE(library->add_swarm_check(found).ok());
  auto checks = checks_of(*library, {1, 2});
  ASSERT_EQ(checks.size(), 1u);
  SwarmResult kept = checks.begin()->second;
  EXPECT_EQ(kept, found) << "read back whole";

  SwarmResult failed;
  failed.hash = std::string("0000000000000000000000000000000000000001");
  failed.checked_at = 2000;
  failed.seconds = 30;
  failed.failure = SwarmFailure::kTimedOut;
  ASSERT_TRUE(library->add_swarm_check(failed).ok());
  kept = checks_of(*library, {1}).begin()->second;
  EXPECT_EQ(kept.verdict, SwarmVerdict::kNoMetadata);
  EXPECT_EQ(kept.failure, SwarmFailure::kTimedOut);
  EXPECT_EQ(kept.checked_at, 2000);
  EXPECT_EQ(kept.seeders, -1);
  EXPECT_EQ(kept.files, found.files);
  EXPECT_EQ(kept.name, found.name);
  EXPECT_EQ(kept.warnings, found.warnings);

  EXPECT_FALSE(library->add_swarm_check(SwarmResult{.hash = "not a hash"}).ok());
}

// Cutting the library drops the checks of the torrents it drops, but keeps
// a check newer than every torrent kept (a link checked on its own); clear()
// drops them all.
TEST_F(ResultLibraryTest, ChecksGoWithTheirTorrentsWhenTheLibraryIsCut) {
  auto library = open();
  ASSERT_TRUE(library);
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(
        library->add_rows("k", "引擎1", {row("row " + std::to_string(i), "1 MB", i)}, 100 + i)
            .ok());
    ASSERT_TRUE(library->add_swarm_check(found_check(i, 100 + i)).ok());
  }
  ASSERT_TRUE(library->add_swarm_check(found_check(7, 50)).ok());   // old, no torrent
  ASSERT_TRUE(library->add_swarm_check(found_check(8, 500)).ok());  // new, no torrent
  ASSERT_TRUE(library->limit_rows(2).ok());
  auto checks = checks_of(*library, {1, 2, 3, 7, 8});
  std::set<std::string> names;
  for (const auto& [key, check] : checks) names.insert(check.name);
  EXPECT_EQ(names, (std::set<std::string>{"row 2", "row 3", "row 8"}));
  ASSERT_TRUE(library->clear().ok());
  EXPECT_TRUE(checks_of(*library, {2, 3, 8}).empty());
}

// A library written by the release before checks were kept opens, keeps its
// rows and can keep checks.
TEST_F(ResultLibraryTest, AnOlderLibraryGainsChecks) {
  fs::create_directories(fs::path(path_).parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  {
    auto library = open();
    ASSERT_TRUE(library);
    ASSERT_TRUE(library->add_rows("k", "引擎1", {row("row 1", "1 MB", 1)}, 100).ok());
  }
  ASSERT_EQ(sqlite3_exec(db, "DROP TABLE swarm_checks; PRAGMA user_version = 1", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  auto library = open();
  ASSERT_TRUE(library);
  EXPECT_EQ(names(search(*library, "row")), (std::vector<std::string>{"row 1"}));
  ASSERT_TRUE(library->add_swarm_check(found_check(1, 200)).ok());
  EXPECT_EQ(checks_of(*library, {1}).size(), 1u);
}

// A statement that fails inside a write (here refused by a trigger that a
// second connection put in) leaves the library as it was before the write,
// and the next write works.
TEST_F(ResultLibraryTest, AFailedWriteLeavesTheLibraryAsItWas) {
  const struct {
    const char* name;
    const char* trigger;
    std::function<Status(ResultLibrary&)> write;
  } cases[] = {
      {"adding a page",
       "CREATE TRIGGER refuse BEFORE INSERT ON found_by WHEN new.keyword = 'bad' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END",
       [](ResultLibrary& library) {
         return library.add_rows("bad", "引擎1",
                                 {row("new one", "1 MB", 10), row("new two", "1 MB", 11)}, 200);
       }},
      {"clearing",
       "CREATE TRIGGER refuse BEFORE DELETE ON searches "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END",
       [](ResultLibrary& library) { return library.clear(); }},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    auto library = open();
    ASSERT_TRUE(library);
    ASSERT_TRUE(library->add_rows("k", "引擎1", {row("old one", "1 MB", 1)}, 100).ok());
    ASSERT_TRUE(library->record_search("k", 100).ok());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, c.trigger, nullptr, nullptr, nullptr), SQLITE_OK) << c.name;

    const Status failed = c.write(*library);
    EXPECT_FALSE(failed.ok()) << c.name;
    EXPECT_NE(failed.message().find("refused"), std::string::npos)
        << c.name << ": " << failed.message();
    EXPECT_EQ(names(search(*library, "one")), std::vector<std::string>{"old one"}) << c.name;
    bool searched = false;
    ASSERT_TRUE(library->searched_before("k", &searched).ok());
    EXPECT_TRUE(searched) << c.name;

    // The library is free for the next write, by this connection or another.
    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER refuse", nullptr, nullptr, nullptr), SQLITE_OK)
        << c.name << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
    const Status next = library->add_rows("k", "引擎1", {row("later one", "1 MB", 20)}, 300);
    EXPECT_TRUE(next.ok()) << c.name << ": " << next.message();
    EXPECT_EQ(names(search(*library, "one")), (std::vector<std::string>{"later one", "old one"}))
        << c.name;
  }
}

// A file that is not a library of this version is reported and left exactly
// as it was.
TEST_F(ResultLibraryTest, AFileItCannotUseIsLeftUntouched) {
  fs::create_directories(fs::path(path_).parent_path());
  {
    auto library = open();
    ASSERT_TRUE(library);
  }
  const struct {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"garbage", std::string(8192, 'x'), "已损坏"},
      {"cut header", file_bytes(path_).substr(0, 16) + std::string(4096, '\0'), "已损坏"},
      {"newer version", "", "更新版本"},
      {"another database", "", "别的数据库"},
  };
  for (const auto& c : cases) {
    fs::remove(path_ + "-wal");
    fs::remove(path_ + "-shm");
    fs::remove(path_);
    if (c.bytes.empty()) {
      // A library of a later release, or a database of something else.
      const bool newer = std::string(c.name) == "newer version";
      if (newer) open();
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, newer ? "PRAGMA user_version = 99" : "CREATE TABLE notes(x)",
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
      sqlite3_close(db);
    } else {
      std::ofstream(path_, std::ios::binary) << c.bytes;
    }
    const std::string before = file_bytes(path_);
    std::unique_ptr<ResultLibrary> library;
    const Status s = ResultLibrary::open(path_, &library);
    EXPECT_FALSE(s.ok()) << c.name;
    EXPECT_NE(s.message().find(c.says), std::string::npos) << c.name << ": " << s.message();
    EXPECT_NE(s.message().find(path_), std::string::npos) << s.message();
    EXPECT_FALSE(library);
    EXPECT_EQ(file_bytes(path_), before) << c.name;
  }
}

// Two connections (as two programs would have) writing at once both get
// every row in.
TEST_F(ResultLibraryTest, TwoWritersAtOnceBothSucceed) {
  open();
  auto write = [this](int first) {
    std::unique_ptr<ResultLibrary> library;
    ASSERT_TRUE(ResultLibrary::open(path_, &library).ok());
    for (int page = 0; page < 40; ++page) {
      ResultTable rows;
      for (int i = 0; i < 20; ++i) rows.push_back(row("row", "1 MB", first + page * 20 + i));
      const Status s = library->add_rows("k", "引擎1", rows, 100);
      ASSERT_TRUE(s.ok()) << s.message();
    }
  };
  std::thread a(write, 1), b(write, 100000);
  a.join();
  b.join();
  auto library = open();
  int64_t count = 0;
  ASSERT_TRUE(library->count_rows(&count).ok());
  EXPECT_EQ(count, 1600);
}

// Programs that open a library not made yet at the same moment (two searches
// of a first run) all open it and keep their rows: one makes the file and
// switches it to WAL, the others wait for it.
TEST_F(ResultLibraryTest, WritersOpeningANewLibraryAtOnceAllSucceed) {
  constexpr int kWriters = 4;
  for (int round = 0; round < 20; ++round) {
    path_ = (dir_ / ("new" + std::to_string(round)) / "library.sqlite").string();
    std::latch start(kWriters);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        start.arrive_and_wait();
        std::unique_ptr<ResultLibrary> library;
        const Status opened = ResultLibrary::open(path_, &library);
        ASSERT_TRUE(opened.ok()) << opened.message();
        const Status s = library->add_rows("k", "引擎1", {row("row", "1 MB", w)}, 100);
        EXPECT_TRUE(s.ok()) << s.message();
      });
    }
    for (std::thread& writer : writers) writer.join();
    int64_t count = 0;
    ASSERT_TRUE(open()->count_rows(&count).ok());
    ASSERT_EQ(count, kWriters) << "round " << round;
  }
}

// A page written hands on the checks the library keeps for its rows; a page
// of rows never checked hands on nothing.
TEST_F(ResultLibraryTest, TheWriterHandsOnTheChecksKeptForAPagesRows) {
  LibraryWriter writer(open());
  writer.add_swarm_check(found_check(2, 500));
  std::promise<std::unordered_map<std::string, SwarmResult>> handed;
  writer.add("k", "引擎1", {row("a", "1 MB", 1)}, {},
             [](std::unordered_map<std::string, SwarmResult>) { ADD_FAILURE() << "no check"; });
  writer.add("k", "引擎1", {row("a", "1 MB", 1), row("b", "1 MB", 2)}, {},
             [&](std::unordered_map<std::string, SwarmResult> checks) {
               handed.set_value(std::move(checks));
             });
  const auto checks = handed.get_future().get();
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks.begin()->first, row_key(row("b", "1 MB", 2)));
  EXPECT_EQ(checks.begin()->second, found_check(2, 500));
}

TEST_F(ResultLibraryTest, TheWriterWritesWhatWasQueuedInOrder) {
  {
    LibraryWriter writer(open());
    writer.add("k", "引擎1", {row("a", "1 MB", 1)});
    writer.add("k", "引擎2", {row("b", "1 MB", 2)});
    writer.finish_search("k", 1);  // cut to one row: "a", seen first, goes
    writer.add("k", "引擎2", {row("c", "1 MB", 3)});
    // A reader told when what came before is written sees it.
    std::promise<size_t> seen;
    writer.when_written([&] {
      std::unique_ptr<ResultLibrary> reader;
      ResultTable rows;
      // A failed read leaves `rows` short, which the check below catches.
      if (ResultLibrary::open(path_, &reader).ok()) (void)reader->search("", &rows);
      seen.set_value(rows.size());
    });
    EXPECT_EQ(seen.get_future().get(), 2u);
    writer.add("k", "引擎2", {row("d", "1 MB", 4)});
    writer.add_swarm_check(found_check(4, 900));
    // No flush: the writer's end writes what is queued.
  }
  auto library = open();
  std::vector<std::string> left = names(search(*library, ""));
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"b", "c", "d"}));
  const auto checks = checks_of(*library, {4});
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks.begin()->second, found_check(4, 900));
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// A library on a read-only file system is read, and every write says that
// the library is read-only; the file stays as it was. Both ways a reader can
// find it: closed cleanly (no WAL or shared-memory file, which the folder
// cannot get now) and open in another program (both files there).
TEST_F(ResultLibraryTest, ALibraryThatCannotBeWrittenIsReadOnly) {
  for (const bool writer_open : {false, true}) {
    SCOPED_TRACE(writer_open ? "another program has it open" : "closed cleanly");
    fs::remove_all(dir_);
    std::unique_ptr<ResultLibrary> writer = open();
    ASSERT_TRUE(writer);
    EXPECT_FALSE(writer->read_only());
    ASSERT_TRUE(writer
                    ->add_rows("ubuntu", "引擎1",
                               {row("ubuntu 24.04 desktop", "5.7 GB", 1),
                                row("ubuntu 22.04 server", "2.0 GB", 2)},
                               100)
                    .ok());
    if (!writer_open) writer.reset();
    const fs::path folder = fs::path(path_).parent_path();
    ASSERT_EQ(fs::exists(path_ + "-shm"), writer_open);
    const std::string before = file_bytes(path_) + file_bytes(path_ + "-wal");

    std::string skip;
    const std::string problems = in_read_only_folder(
        folder,
        [this] {
          std::unique_ptr<ResultLibrary> library;
          const Status opened = ResultLibrary::open(path_, &library);
          if (!opened) return "open: " + opened.message();
          std::string problems;
          if (!library->read_only()) problems += "not read-only; ";
          ResultTable rows;
          if (Status s = library->search("ubuntu", &rows); !s) problems += s.message() + "; ";
          if (rows.size() != 2) problems += "found " + std::to_string(rows.size()) + " rows; ";
          const Status writes[] = {
              library->add_rows("ubuntu", "引擎2", {row("ubuntu 20.04", "1 GB", 3)}, 200),
              library->record_search("ubuntu", 200),
              library->limit_rows(1),
              library->clear(),
              library->add_swarm_check(
                  {.hash = std::string(40, 'a'), .verdict = SwarmVerdict::kNoSeeders}),
          };
          for (const Status& s : writes) {
            if (s.ok() || s.message().find("只读") == std::string::npos ||
                s.message().find(path_) == std::string::npos) {
              problems += "a write said: \"" + s.message() + "\"; ";
            }
          }
          if (library->clear().message().find("无法清空") == std::string::npos) {
            problems += "clear() does not say that it cannot clear; ";
          }
          return problems;
        },
        &skip);
    if (!skip.empty()) GTEST_SKIP() << "no read-only file system can be made here: " << skip;
    EXPECT_EQ(problems, "");
    EXPECT_EQ(file_bytes(path_) + file_bytes(path_ + "-wal"), before);
  }
}

}  // namespace
}  // namespace korvane
