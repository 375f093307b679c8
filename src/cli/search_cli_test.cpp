// End-to-end runs of the korvane-search program against loopback sites.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "cli/cli_test_support.h"
#include "demo/demo_sites.h"
#include "engine/search_engine.h"
#include "testing/local_http_server.h"
#include "testing/wait_for.h"
#include "torrent/magnet_link.h"

extern char** environ;

namespace korvane {
namespace {

// Whether the main thread of `pid` has SIGINT blocked, as the program does
// before it takes signals with sigwait.
bool blocks_sigint(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) == 0) {
      return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
    }
  }
  return false;
}

nlohmann::json rows_of(const Outcome& outcome) { return nlohmann::json::parse(outcome.out); }

TEST(SearchCli, DemoSearchOfEachEngineListsEveryRowOnce) {
  DemoSites demo;
  ASSERT_TRUE(demo.start());
  for (int engine = 1; engine <= 3; ++engine) {
    const std::string host = std::to_string(engine) + "=" + demo.host();
    Outcome outcome =
        run_search({"-e", std::to_string(engine), "--host", host, "-f", "json", "电影"});
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    nlohmann::json rows = rows_of(outcome);
    std::set<std::string> links;
    for (const auto& row : rows) {
      EXPECT_NE(row["name"].get<std::string>().find("电影"), std::string::npos);
      EXPECT_TRUE(is_well_formed_magnet(row["magnet"].get<std::string>())) << row["magnet"];
      links.insert(row["magnet"]);
    }
    EXPECT_EQ(links.size(), rows.size()) << "engine " << engine << ": repeated links remain";
    EXPECT_GT(rows.size(), 10u);
    // Every result page was fetched once: the probe's answer is page 1.
    const auto log = demo.request_log();
    const int pages = static_cast<int>(
        std::count_if(log.begin(), log.end(), [&](const auto& r) { return r.engine == engine; }));
    for (int page = 1; page <= pages; ++page) {
      EXPECT_EQ(demo.fetch_count(engine, "电影", page), 1) << "page " << page;
    }
  }
}

// Engine 4's site prints no count: the search follows its next links to
// the last page, reads names written with markup and references, keeps the
// site's magnet links and the rows of removed torrents.
TEST(SearchCli, TheDemoSiteWithoutACountIsReadByItsNextLinks) {
  DemoSites demo;
  DemoOptions options;
  options.hits = {0, 0, 0, 45};
  ASSERT_TRUE(demo.start(options));
  const std::vector<std::string> host = {"-e", "4", "--host", "引擎4=" + demo.host()};
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), host.begin(), host.end());
    return args;
  };
  Outcome outcome = run_search(with({"-f", "json", "电影"}));
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  const nlohmann::json rows = rows_of(outcome);
  size_t without_hash = 0;
  for (int hit = 0; hit < 45; ++hit) without_hash += demo_hit_is_removed(hit) ? 1 : 0;
  EXPECT_GT(without_hash, 0u);
  size_t seen_without_hash = 0;
  for (const auto& row : rows) {
    const std::string name = row["name"], magnet = row["magnet"];
    EXPECT_EQ(name.find_first_of("<>\n"), std::string::npos) << name;
    EXPECT_EQ(name.find("&amp;"), std::string::npos) << name;
    EXPECT_NE(name.find("电影"), std::string::npos) << name;
    if (magnet == std::string(kMagnetPrefix)) {
      ++seen_without_hash;
      continue;
    }
    EXPECT_TRUE(is_well_formed_magnet(magnet)) << magnet;
    EXPECT_NE(magnet.find("&dn="), std::string::npos) << magnet;
    EXPECT_NE(magnet.find("&tr="), std::string::npos) << magnet;
  }
  EXPECT_EQ(seen_without_hash, without_hash);
  // Five pages, each fetched once, by its offset.
  for (int page = 1; page <= 5; ++page) EXPECT_EQ(demo.fetch_count(4, "电影", page), 1) << page;
  EXPECT_EQ(demo.fetch_count(4, "电影", 6), 0);

  // Links alone leave out the rows without a hash.
  Outcome links = run_search(with({"-f", "magnet", "电影"}));
  ASSERT_EQ(links.exit_code, 0) << links.err;
  EXPECT_EQ(std::count(links.out.begin(), links.out.end(), '\n'),
            static_cast<long>(rows.size() - without_hash));

  // The cap on linked pages.
  Outcome capped = run_search(with({"-f", "json", "--max-next-pages", "2", "电影"}));
  ASSERT_EQ(capped.exit_code, 0) << capped.err;
  EXPECT_LE(rows_of(capped).size(), 20u);
  EXPECT_EQ(demo.fetch_count(4, "电影", 3), 2);  // only by the two searches before
  EXPECT_EQ(run_search(with({"--max-next-pages", "0", "电影"})).exit_code, 2);
}

TEST(SearchCli, ReadsEachEnginesFixturePages) {
  struct {
    int engine;
    const char* file;
    const char* route;
    size_t rows;
    const char* first_name;
  } cases[] = {
      {1, "engine1_page.html", R"(/list/.*)", 3, "Ubuntu 22.04 Desktop 光盘"},
      {2, "engine2_page.html", R"(/search/[^/]*/\d+-1\.html)", 2, "Ubuntu 22.04 LTS 桌面版"},
      {3, "engine3_page.html", R"(/search/.*_ctime_\d+\.html)", 2, "Ubuntu 22.04 桌面 版"},
  };
  for (const auto& c : cases) {
    const std::string page = fixture(c.file);
    test_servers::LocalHttpServer site([&](httplib::Server& server) {
      server.Get(c.route, [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(page, "text/html");
      });
    });
    Outcome outcome =
        run_search({"-e", "引擎" + std::to_string(c.engine), "--host",
                    std::to_string(c.engine) + "=" + site.host(), "-f", "json", "ubuntu"});
    ASSERT_EQ(outcome.exit_code, 0) << c.file << outcome.err;
    nlohmann::json rows = rows_of(outcome);
    ASSERT_EQ(rows.size(), c.rows) << c.file;
    EXPECT_EQ(rows[0]["name"], c.first_name);
  }
}

TEST(SearchCli, AFailedPageLosesOnlyItsRows) {
  DemoOptions options;
  options.fail_pages = {2};
  DemoSites demo;
  ASSERT_TRUE(demo.start(options));
  Outcome failing = run_search({"--host", "1=" + demo.host(), "-f", "jsonl", "-q", "abc"});
  DemoSites healthy;
  ASSERT_TRUE(healthy.start());
  Outcome whole = run_search({"--host", "1=" + healthy.host(), "-f", "jsonl", "-q", "abc"});
  ASSERT_EQ(failing.exit_code, 0);
  ASSERT_EQ(whole.exit_code, 0);
  auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
  EXPECT_LT(lines(failing.out), lines(whole.out));
  EXPECT_GE(lines(failing.out), lines(whole.out) - 10);
}

TEST(SearchCli, NoHitsAndUnreachableExitWithThreeSayingWhich) {
  DemoSites demo;
  ASSERT_TRUE(demo.start());
  // Streamed rows (-f jsonl) or a list written at the end: the same verdict.
  for (const char* format : {"tsv", "jsonl"}) {
    SCOPED_TRACE(format);
    Outcome no_hits =
        run_search({"--host", "2=" + demo.host(), "-e", "2", "-q", "-f", format, "nohits"});
    EXPECT_EQ(no_hits.exit_code, 3);
    EXPECT_EQ(no_hits.err, "引擎2没有找到相关的结果\n换个关键词，或切换别的引擎搜索\n");
    EXPECT_EQ(no_hits.out, "");
  }
  // Rows found but all filtered out is not "no hits".
  Outcome filtered = run_search({"--host", "2=" + demo.host(), "-e", "2", "-q", "-f", "jsonl",
                                 "--include=没有这个词", "abc"});
  EXPECT_EQ(filtered.exit_code, 0) << filtered.err;
  EXPECT_EQ(filtered.out, "");

  Outcome unreachable = run_search({"--host", "1=127.0.0.1:1", "--timeout", "2", "-q", "abc"});
  EXPECT_EQ(unreachable.exit_code, 3);
  EXPECT_EQ(unreachable.err,
            "引擎1暂不可用，请稍后重试（连接被拒绝或主机不可达：127.0.0.1:1）\n"
            "如无法解决请切换别的引擎搜索\n");

  // Without --quiet, the health table comes before the message.
  Outcome told = run_search({"--host", "2=" + demo.host(), "-e", "2", "nohits"});
  EXPECT_EQ(told.err.rfind("引擎\t结论\t页\t失败页\t行\t用时\n引擎2\t无结果\t", 0), 0u) << told.err;
}

// An option that may be given again takes one value each time: the word
// after its value is the keyword.
TEST(SearchCli, RepeatableOptionsLeaveTheKeywordAlone) {
  DemoSites demo;
  ASSERT_TRUE(demo.start());
  const std::string host = "1=" + demo.host();
  const std::vector<std::vector<std::string>> cases = {
      {"--host", host, "-q", "--include", "电影", "电影"},
      {"--host", host, "-q", "--exclude", "没有这个词", "电影"},
      {"-q", "--engines-dir", test_config_home().string(), "--host", host, "电影"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args[3]);
    Outcome outcome = run_search(args);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("电影"), std::string::npos);
  }
}

// The usage names the keyword as needed and lists every exit status.
TEST(SearchCli, HelpNamesTheProgramItsKeywordAndItsExitStatuses) {
  Outcome help = run_search({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.out.starts_with("korvane-search: ")) << help.out;
  EXPECT_NE(help.out.find("用法：korvane-search [选项] 关键词\n"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("[关键词]"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find(KORVANE_SEARCH_BIN), std::string::npos);
  for (const char* status : {"退出状态", "  3 ", "  4 ", "130", "141"}) {
    EXPECT_NE(help.out.find(status), std::string::npos) << status;
  }
}

// Output whose reader has gone (`| head -1`): the program ends quietly, as a
// filter does, also while a page it waits for never comes.
TEST(SearchCli, AClosedPipeEndsTheProgramQuietly) {
  DemoOptions options;
  options.stall_pages = {14};  // held until the server stops
  DemoSites demo;
  ASSERT_TRUE(demo.start(options));
  const std::string err = (test_config_home() / "closed_pipe_err.txt").string();
  const std::vector<std::vector<std::string>> cases = {
      {"--demo", "-f", "tsv", "电影"},
      {"--demo", "-e", "all", "电影"},
      {"--host", "1=" + demo.host(), "-f", "jsonl", "电影"},  // rows while page 14 is held
      {"--list-engines"}};
  for (std::vector<std::string> args : cases) {
    SCOPED_TRACE(args.front() + " … " + args.back());
    args.insert(args.begin(), KORVANE_SEARCH_BIN);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out_pipe[2];
    ASSERT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
    close(out_pipe[0]);  // nobody reads: every write fails
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 141);
    std::ifstream in(err);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");
  }
}

TEST(SearchCli, BadUsageExitsWithTwoAndSaysWhy) {
  struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {{{}, "关键词"},
               {{"-e", "5", "abc"}, "引擎"},
               {{"-f", "xml", "abc"}, "格式"},
               {{"--host", "1=a b", "abc"}, "--host"},
               {{"--timeout", "0", "abc"}, "timeout"},
               {{"--max-page", "65", "abc"}, "--max-page"},
               {{"  "}, "关键词"},
               {{"a\x1b[2Jb"}, "关键词"},
               {{"--bogus", "abc"}, "bogus"}};
  for (const auto& c : cases) {
    Outcome outcome = run_search(c.args);
    EXPECT_EQ(outcome.exit_code, 2) << c.says;
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
  }
  EXPECT_EQ(run_search({"--help"}).exit_code, 0);
  EXPECT_NE(run_search({"--version"}).out.find("2.3"), std::string::npos);
}

// Ctrl+C and SIGTERM cancel the search cleanly and print what was found;
// the status tells which signal ended it.
TEST(SearchCli, InterruptPrintsWhatWasFoundAndExitsBySignal) {
  for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    DemoOptions options;
    options.stall_pages = {14};
    DemoSites demo;
    ASSERT_TRUE(demo.start(options));
    Outcome outcome =
        run_search({"--host", "1=" + demo.host(), "-f", "jsonl", "abc"}, [&](pid_t pid) {
          // 14 pages (137 hits), the first the probe's, the last one
          // stalled: wait until every page has been asked for.
          while (demo.stalled_requests() == 0 || demo.request_log().size() < 14) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          kill(pid, signal);
        });
    EXPECT_FALSE(outcome.killed) << signal;
    EXPECT_EQ(outcome.exit_code, status) << outcome.err;
    EXPECT_GT(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 10);
    // The pages the signal left unread are no failed pages.
    const size_t line = outcome.err.find("\n引擎1\t已停止\t");
    ASSERT_NE(line, std::string::npos) << outcome.err;
    std::istringstream cells(outcome.err.substr(line + 1));
    std::string label, verdict, pages, failed;
    std::getline(cells, label, '\t');
    std::getline(cells, verdict, '\t');
    std::getline(cells, pages, '\t');
    std::getline(cells, failed, '\t');
    EXPECT_TRUE(pages.ends_with("/14") && pages != "14/14") << pages;
    EXPECT_EQ(failed, "0");
  }
}

// -f jsonl writes each page's rows once the pages before it are done: a pipe
// sees them while the search waits on a page, and what ends up written is
// what came then and the rest after it.
TEST(SearchCli, JsonlRowsGoOutWhileTheSearchRuns) {
  DemoOptions options;
  options.stall_pages = {14};  // the last of 137 hits' pages
  DemoSites demo;
  ASSERT_TRUE(demo.start(options));
  const std::string file = (test_config_home() / "streamed.jsonl").string();
  std::string args[] = {
      KORVANE_SEARCH_BIN, "--host", "1=" + demo.host(), "-f", "jsonl", "-q", "电影"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  auto read_file = [&] {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Every page but the stalled one was sent, and its rows were written.
  ASSERT_TRUE(testing::wait_for([&] {
    const std::string text = read_file();
    return demo.stalled_requests() > 0 && demo.request_log().size() >= 14 &&
           std::count(text.begin(), text.end(), '\n') > 100;
  }));
  const std::string during = read_file();
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 130);
  // Pages 1 to 13 of 10 rows each, some rows repeating earlier ones.
  EXPECT_GT(std::count(during.begin(), during.end(), '\n'), 100);
  EXPECT_TRUE(read_file().starts_with(during));
  std::istringstream lines(read_file());
  std::set<std::string> links;
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json row = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(row.is_object()) << line;
    EXPECT_TRUE(links.insert(row["magnet"].get<std::string>()).second) << line;
  }
}

// Output that cannot be written is a failure that says so, never a silent 1.
TEST(SearchCli, AFullDiskIsSaid) {
  DemoSites demo;
  ASSERT_TRUE(demo.start());
  const std::string err = (test_config_home() / "err.txt").string();
  for (const std::string& args :
       {std::string("--list-engines"), "--host 1=" + demo.host() + " -q abc",
        "--host 1=" + demo.host() + " -q -f jsonl abc"}) {
    const int status =
        std::system(("exec " KORVANE_SEARCH_BIN " " + args + " > /dev/full 2> " + err).c_str());
    ASSERT_TRUE(WIFEXITED(status)) << args;
    EXPECT_EQ(WEXITSTATUS(status), 1) << args;
    std::ifstream in(err);
    const std::string said((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(said.find("结果没能写出（磁盘已满）"), std::string::npos) << args << ": " << said;
  }
}

TEST(SearchCli, InterruptWithTheDemoSitesEndsCleanly) {
  // The demo sites run threads of their own inside the program; a signal must
  // still reach the search's watch, never end the process outright.
  for (int delay_ms : {0, 30, 80}) {
    Outcome outcome = run_search({"--demo", "-f", "jsonl", "abc"}, [&](pid_t pid) {
      while (!blocks_sigint(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      kill(pid, SIGINT);
    });
    EXPECT_FALSE(outcome.killed) << "after " << delay_ms << " ms";
    EXPECT_TRUE(outcome.exit_code == 130 || outcome.exit_code == 0) << outcome.exit_code;
  }
}

TEST(SearchCli, TheKeywordCannotChangeTheRequest) {
  DemoSites demo;
  ASSERT_TRUE(demo.start());
  Outcome outcome = run_search({"--host", "2=" + demo.host(), "-e", "2", "-f", "json", "../x?y#z"});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  for (const DemoPageRequest& request : demo.request_log()) {
    EXPECT_EQ(request.engine, 2);
    EXPECT_EQ(request.keyword, "../x?y#z");
  }
}

}  // namespace
}  // namespace korvane
