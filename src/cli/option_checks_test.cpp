#include "cli/option_checks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/swarm_jobs.h"
#include "engine/engine_catalogue.h"
#include "text/size_text.h"

namespace korvane::cli {
namespace {

// The built-in engines' count, as the messages name it. (Not a global: the
// engines are read from files compiled in, which static initialisation may
// not have set up yet.)
std::string engine_count() { return std::to_string(builtin_engines().size()); }

std::string no_such_engine(const std::string& name) {
  return "没有引擎 \"" + name + "\"：请选 1 到 " + engine_count() +
         "、引擎的名称、all，或用逗号分开的几个（--list-engines 列出全部）";
}

// `args` (without the program's name) read and checked against the built-in
// engines, as korvane-search checks them.
Status check(std::vector<std::string> args, CheckedOptions& checked) {
  args.insert(args.begin(), "korvane-search");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  const ParsedCommandLine parsed = parse_command_line(static_cast<int>(argv.size()), argv.data());
  if (!parsed.status) return parsed.status;
  return check_options(parsed.options, builtin_engines(), checked);
}

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
  return text;
}

// Each command line, the first fault it has (in the order they are said)
// or the job it asks for.
TEST(OptionChecks, EachCommandLineGetsItsJobOrItsFirstFault) {
  struct Case {
    std::vector<std::string> args;
    std::string fault;  // "" when the line is good
    Job job = Job::kSearch;
  };
  const std::vector<Case> cases = {
      // Jobs, and which option wins.
      {{"abc"}, "", Job::kSearch},
      {{"--offline", "abc"}, "", Job::kOfflineSearch},
      {{"--clear-library"}, "", Job::kClearLibrary},
      {{"--list-engines"}, "", Job::kListEngines},
      {{"--check-engines"}, "", Job::kCheckEngines},
      {{"--try-engine", "2", "page.html"}, "", Job::kTryEngine},
      {{"--try-engine", "引擎2", "page.html", "abc"}, "", Job::kTryEngine},
      {{"--clear-library", "--list-engines", "--try-engine", "1", "p"}, "", Job::kClearLibrary},
      {{"--serve"}, "", Job::kServe},
      {{"--serve", "--demo", "--listen", "0.0.0.0:8080"}, "", Job::kServe},
      {{"--serve", "--listen", "[::1]:9117"}, "", Job::kServe},
      {{"--serve", "--show-api-key"}, "", Job::kServe},
      {{"--show-api-key"}, "--show-api-key 只能和 --serve 一起使用"},
      {{"--listen", "127.0.0.1:1", "abc"}, "--listen 只能和 --serve 一起使用"},
      {{"--serve", "abc"}, "--serve 不需要关键词；\"abc\" 是多余的"},
      {{"--list-engines", "--check-engines"}, "", Job::kListEngines},
      {{"--check-engines", "--try-engine", "1", "p"}, "", Job::kCheckEngines},
      {{"--try-engine", "1", "p", "--offline", "abc"}, "", Job::kTryEngine},
      // Only a search checks its engines, format, filter and keyword.
      {{"--list-engines", "-e", "99", "-f", "xml", "--min-size", "big"}, "", Job::kListEngines},
      {{"--clear-library", "--health"}, "", Job::kClearLibrary},
      {{"--try-engine", "1", "p", "-f", "xml"}, "", Job::kTryEngine},
      // Limits at their edges.
      {{"--timeout", "1", "--max-page", "1", "--max-next-pages", "1", "abc"}, ""},
      {{"--timeout", "3600", "--max-page", "64", "--max-next-pages", "1000", "abc"}, ""},
      {{"--proxy", "socks5://127.0.0.1:1080", "abc"}, ""},
      {{"-e", "all", "-f", "json", "--health", "abc"}, ""},
      {{"-f", "magnet", "--min-size", "500MB", "--max-size", "4GB", "abc"}, ""},

      // Faults of every job.
      {{"--host", "1=a b", "abc"},
       "--host 需要 N=HOST[:PORT]（N 为 1 到 " + engine_count() +
           " 或引擎的名称），而不是 \"1=a b\""},
      {{"--host", "99=example.org", "--list-engines"},
       "--host 需要 N=HOST[:PORT]（N 为 1 到 " + engine_count() +
           " 或引擎的名称），而不是 \"99=example.org\""},
      {{"--timeout", "0", "abc"}, "--timeout 需要 1 到 3600 之间的秒数，而不是 \"0\""},
      {{"--timeout", "3601", "abc"}, "--timeout 需要 1 到 3600 之间的秒数，而不是 \"3601\""},
      {{"--timeout", "1.5", "abc"}, "--timeout 需要 1 到 3600 之间的秒数，而不是 \"1.5\""},
      {{"--timeout=-5", "abc"}, "--timeout 需要 1 到 3600 之间的秒数，而不是 \"-5\""},
      {{"--timeout", "", "abc"}, "--timeout 需要 1 到 3600 之间的秒数，而不是 \"\""},
      {{"--clear-library", "--timeout", "x"}, "--timeout 需要 1 到 3600 之间的秒数，而不是 \"x\""},
      {{"--max-page", "0", "abc"}, "--max-page 需要 1 到 64 之间的 MiB 数，而不是 \"0\""},
      {{"--max-page", "65", "abc"}, "--max-page 需要 1 到 64 之间的 MiB 数，而不是 \"65\""},
      {{"--max-next-pages", "0", "abc"},
       "--max-next-pages 需要 1 到 1000 之间的页数，而不是 \"0\""},
      {{"--max-next-pages", "1001", "--list-engines"},
       "--max-next-pages 需要 1 到 1000 之间的页数，而不是 \"1001\""},
      {{"--max-next-pages", "2x", "abc"},
       "--max-next-pages 需要 1 到 1000 之间的页数，而不是 \"2x\""},
      {{"--proxy", "ftp://127.0.0.1:21", "--check-engines"},
       "--proxy 需要 http://、https:// 或 socks5:// 开头的代理地址，而不是 \"ftp://127.0.0.1:21\""},
      // A refused proxy's password is left out of the message.
      {{"--proxy", "ftp://me:s3cret@127.0.0.1:21", "abc"},
       "--proxy 需要 http://、https:// 或 socks5:// 开头的代理地址，而不是 \"ftp://127.0.0.1:21\""},
      {{"--try-engine", "99", "page.html"}, "没有引擎 \"99\""},

      // Faults of a search, on the sites or in the library.
      {{"-e", "99", "abc"}, no_such_engine("99")},
      {{"-e", "1,nope", "abc"}, no_such_engine("nope")},
      {{"-e", "1,", "abc"}, no_such_engine("")},
      {{"-e", "", "--offline", "abc"}, no_such_engine("")},
      {{"-f", "xml", "abc"}, "不认识的格式 \"xml\"：table、json、jsonl、tsv、csv 或 magnet"},
      {{"--health", "abc"}, "--health 只能和 --format json 一起用"},
      {{"--health", "-f", "jsonl", "abc"}, "--health 只能和 --format json 一起用"},
      {{"--min-size", "big", "abc"}, "--min-size 需要一个大小，如 700MB 或 1.5GB，而不是 \"big\""},
      {{"--max-size", "4 parsecs", "--offline", "abc"},
       "--max-size 需要一个大小，如 700MB 或 1.5GB，而不是 \"4 parsecs\""},
      {{}, "关键词不能为空"},
      {{" \t\r\n"}, "关键词不能为空"},
      {{"--offline"}, "关键词不能为空"},
      {{"a\x01z"}, "关键词含有控制字符或无效的 UTF-8 字节"},
      {{"a\xffz"}, "关键词含有控制字符或无效的 UTF-8 字节"},

      // The first fault is the one said.
      {{"--timeout", "0", "--host", "x", "abc"},
       "--host 需要 N=HOST[:PORT]（N 为 1 到 " + engine_count() + " 或引擎的名称），而不是 \"x\""},
      {{"--proxy", "x", "--max-page", "0", "abc"},
       "--max-page 需要 1 到 64 之间的 MiB 数，而不是 \"0\""},
      {{"--proxy", "ftp://x", "--try-engine", "99", "p"},
       "--proxy 需要 http://、https:// 或 socks5:// 开头的代理地址，而不是 \"ftp://x\""},
      {{"-f", "xml", "-e", "99", "abc"}, no_such_engine("99")},
      {{"--min-size", "big", "--health"}, "--health 只能和 --format json 一起用"},
      {{"--min-size", "big"}, "--min-size 需要一个大小，如 700MB 或 1.5GB，而不是 \"big\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    CheckedOptions checked;
    const Status status = check(c.args, checked);
    EXPECT_EQ(status.message(), c.fault);
    if (c.fault.empty()) {
      EXPECT_TRUE(status.ok());
      EXPECT_EQ(checked.job, c.job);
    }
  }
}

TEST(OptionChecks, LimitsBecomeTheSearchsOptions) {
  CheckedOptions defaults;
  ASSERT_TRUE(check({"abc"}, defaults).ok());
  EXPECT_EQ(defaults.search_options.page_timeout_seconds, 30);
  EXPECT_EQ(defaults.search_options.probe_timeout_seconds, 10);  // the first page's cap
  EXPECT_EQ(defaults.search_options.max_page_bytes, size_t{8} << 20);
  EXPECT_EQ(defaults.search_options.max_linked_pages, 0);  // each engine's own

  CheckedOptions given;
  ASSERT_TRUE(
      check({"--timeout", "4", "--max-page", "3", "--max-next-pages", "7", "abc"}, given).ok());
  EXPECT_EQ(given.search_options.page_timeout_seconds, 4);
  EXPECT_EQ(given.search_options.probe_timeout_seconds, 4);
  EXPECT_EQ(given.search_options.max_page_bytes, size_t{3} << 20);
  EXPECT_EQ(given.search_options.max_linked_pages, 7);
}

// --no-dht and --demo (whose swarm is on loopback) leave the DHT out of the
// swarm check, whatever the settings say; without them the settings decide.
TEST(OptionChecks, NoDhtAndDemoLeaveTheDhtOut) {
  const struct {
    std::vector<std::string> args;
    bool settings_dht;
    bool dht;
  } cases[] = {
      {{"--swarm", "x"}, true, true},
      {{"--swarm", "x"}, false, false},
      {{"--swarm", "x", "--no-dht"}, true, false},
      {{"--demo", "--swarm", "x"}, true, false},
      {{"电影", "--swarm-rows", "3"}, true, true},
      {{"--demo", "电影", "--swarm-rows", "3"}, true, false},
      {{"--no-dht", "电影", "--swarm-rows", "3"}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    CheckedOptions checked;
    ASSERT_TRUE(check(c.args, checked));
    UserSettings user;
    user.swarm_dht = c.settings_dht;
    EXPECT_EQ(cli_swarm_settings(user, "", checked).dht, c.dht);
  }
}

TEST(OptionChecks, EnginesAreChosenOnceInTheOrderNamed) {
  const size_t count = builtin_engines().size();
  std::vector<size_t> all;
  for (size_t i = 0; i < count; ++i) all.push_back(i);
  struct Case {
    std::string choice;
    std::vector<size_t> chosen;
  };
  const std::vector<Case> cases = {
      {"1", {0}},   {"2,1,2", {1, 0}}, {"引擎2,2", {1}},  {"3,引擎1", {2, 0}},
      {"all", all}, {"全部", all},     {"全部引擎", all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    CheckedOptions checked;
    ASSERT_TRUE(check({"-e", c.choice, "abc"}, checked).ok());
    EXPECT_EQ(checked.chosen, c.chosen);
  }
}

TEST(OptionChecks, HostsAndFilterAreRead) {
  CheckedOptions checked;
  ASSERT_TRUE(
      check({"--host", "1=127.0.0.1:8080", "--host", "引擎2=b.example", "--include", "Ubuntu iso",
             "--exclude", "beta", "--min-size", "1GB", "--max-size", "4GB", "abc"},
            checked)
          .ok());
  EXPECT_EQ(checked.hosts, (HostOverrides{{1, "127.0.0.1:8080"}, {2, "b.example"}}));
  EXPECT_EQ(checked.filter.included().size(), 2u);
  EXPECT_EQ(checked.filter.excluded().size(), 1u);
  EXPECT_EQ(checked.filter.min_bytes(), size_in_bytes("1GB"));
  EXPECT_EQ(checked.filter.max_bytes(), size_in_bytes("4GB"));

  CheckedOptions tried;
  ASSERT_TRUE(check({"--try-engine", "引擎3", "page.html"}, tried).ok());
  EXPECT_EQ(tried.try_engine, &builtin_engines()[2]);
}

}  // namespace
}  // namespace korvane::cli

namespace korvane::cli {
namespace {

// --send-to and --pick: the job, the client and links or rows they give, or
// the fault of their combination.
TEST(OptionChecks, SendToGetsItsLinksOrPickedRows) {
  struct Case {
    std::vector<std::string> args;
    std::string fault;  // "" when the line is good
    Job job = Job::kSendLinks;
    std::vector<std::string> links = {};
    std::string keyword = "";
  };
  const std::string m = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
  const std::vector<Case> cases = {
      {{"--send-to", "nas", m, "-"}, "", Job::kSendLinks, {m, "-"}},
      {{"--send-to", "aria2://t@127.0.0.1:6800", m}, "", Job::kSendLinks, {m}},
      {{"--send-to", "nas", "--pick", "1,3-5", "abc"}, "", Job::kSearch, {}, "abc"},
      {{"--pick", "all", "--send-to", "nas", "abc"}, "", Job::kSearch, {}, "abc"},
      {{"abc", "--send-to", "nas", "--pick", "2"}, "", Job::kSearch, {}, "abc"},
      {{"--list-clients", "--send-to", "nas"}, "", Job::kListClients},
      {{"--send-to", "nas"},
       "--send-to 需要客户端和至少一个磁力链接（- 为从标准输入读取），或和 --pick 一起用于搜索"},
      {{"abc", "--send-to", "nas"},
       "要发送搜索结果，请用 --pick 选出行（如 --pick 1,3-5 或 --pick all）"},
      {{"--pick", "1", "abc"}, "--pick 需要同时给出 --send-to 客户端"},
      {{"--send-to", "nas", m, "--pick", "1", "abc"},
       "--pick 发送搜索结果中的行，不能再给出链接；用 --send-to 客户端 --pick 行 关键词"},
      {{"--send-to", "nas", "--pick", "1", "--offline", "abc"}, "", Job::kOfflineSearch, {}, "abc"},
      {{"--send-to", "nas", m, "--swarm", m}, "--send-to 不能和 --swarm 同时使用"},
      {{"--serve", "--send-to", "nas", m},
       "--serve 不能和 --send-to、--pick 或 --list-clients 一起使用"},
      {{"--serve", "--list-clients"},
       "--serve 不能和 --send-to、--pick 或 --list-clients 一起使用"},
      {{"--send-to", "nas", "--pick", "0", "abc"},
       "--pick 需要 all，或用逗号分开的行号和范围（如 1,3-5），而不是 \"0\""},
      {{"--send-to", "nas", "--pick", "5-3", "abc"},
       "--pick 需要 all，或用逗号分开的行号和范围（如 1,3-5），而不是 \"5-3\""},
      {{"--send-to", "nas", "--pick", "1,,2", "abc"},
       "--pick 需要 all，或用逗号分开的行号和范围（如 1,3-5），而不是 \"1,,2\""},
      {{"--send-to", "nas", "--pick", "-2", "abc"},
       "--pick 需要 all，或用逗号分开的行号和范围（如 1,3-5），而不是 \"-2\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "korvane-search");
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    const ParsedCommandLine parsed = parse_command_line(static_cast<int>(argv.size()), argv.data());
    CheckedOptions checked;
    const Status status =
        parsed.status ? check_options(parsed.options, builtin_engines(), checked) : parsed.status;
    EXPECT_EQ(status.message(), c.fault);
    if (!c.fault.empty()) continue;
    EXPECT_EQ(checked.job, c.job);
    if (c.job == Job::kListClients) continue;
    EXPECT_EQ(checked.send_client, c.args[0] == "--send-to" ? c.args[1] : "nas");
    EXPECT_EQ(checked.send_links, c.links);
    EXPECT_EQ(parsed.options.keyword, c.keyword);
    EXPECT_EQ(checked.pick.empty(), c.job == Job::kSendLinks);
  }
}

TEST(OptionChecks, PickedRowsAreEachTakenOnceWithinTheRows) {
  struct Case {
    std::string pick;
    size_t count;
    std::vector<size_t> rows;
    std::vector<size_t> outside;
  };
  const Case cases[] = {
      {"all", 3, {0, 1, 2}, {}},         {"all", 0, {}, {}},
      {"1,3-5", 10, {0, 2, 3, 4}, {}},   {"3, 1, 3, 2-3", 5, {2, 0, 1}, {}},
      {"2,4-7,9", 5, {1, 3, 4}, {6, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pick);
    RowPick pick;
    ASSERT_TRUE(parse_row_pick(c.pick, pick));
    std::vector<size_t> outside;
    EXPECT_EQ(picked_rows(pick, c.count, &outside), c.rows);
    EXPECT_EQ(outside, c.outside);
  }
}

TEST(OptionChecks, ListenAddressesAreReadOrRefused) {
  const struct {
    std::string listen;
    bool good;
    std::string address;
    int port;
  } cases[] = {
      {"127.0.0.1:9118", true, "127.0.0.1", 9118},
      {"0.0.0.0:80", true, "0.0.0.0", 80},
      {"[::1]:9117", true, "::1", 9117},
      {"localhost:65535", true, "localhost", 65535},
      {"127.0.0.1", false, "", 0},
      {"127.0.0.1:0", false, "", 0},
      {"127.0.0.1:65536", false, "", 0},
      {"127.0.0.1:-1", false, "", 0},
      {":9117", false, "", 0},
      {"::1:9117", false, "", 0},
      {"a b:9117", false, "", 0},
      {"host;rm:9117", false, "", 0},
  };
  for (const auto& c : cases) {
    CheckedOptions checked;
    const Status status = check({"--serve", "--listen", c.listen}, checked);
    EXPECT_EQ(static_cast<bool>(status), c.good) << c.listen;
    if (c.good) {
      EXPECT_EQ(checked.listen_address, c.address) << c.listen;
      EXPECT_EQ(checked.listen_port, c.port) << c.listen;
    }
  }
}

}  // namespace
}  // namespace korvane::cli
