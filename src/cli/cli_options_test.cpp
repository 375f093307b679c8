#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "korvane_version.h"

namespace korvane::cli {
namespace {

// `args` read as korvane-search's command line (its name put first).
ParsedCommandLine parse(std::vector<std::string> args) {
  args.insert(args.begin(), "korvane-search");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

// CLI11's own faults reach the user in Chinese, naming the option or the
// argument at fault.
TEST(CliOptions, FaultsOfTheCommandLinesFormAreSaidInChinese) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--bogus", "abc"}, "多余的参数或不认识的选项： --bogus"},
      {{"abc", "def"}, "多余的参数或不认识的选项： def"},
      {{"--try-engine", "1"}, "选项 --try-engine 的值的个数不对"},
      {{"abc", "--timeout"}, "选项 --timeout 的值的个数不对"},
      {{"abc", "-e"}, "选项 --engine 的值的个数不对"},
      {{"--demo=x", "abc"}, "选项 --demo 的值 x 无效"},
      {{"abc", "--offline=often"}, "选项 --offline 的值 often 无效"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const ParsedCommandLine parsed = parse(c.args);
    EXPECT_FALSE(parsed.status.ok());
    EXPECT_EQ(parsed.status.message(), c.message);
    EXPECT_FALSE(parsed.answer.has_value());
  }
}

TEST(CliOptions, HelpAndVersionAnswerWithoutAJob) {
  const ParsedCommandLine help = parse({"--help", "--bogus"});
  ASSERT_TRUE(help.answer.has_value());
  EXPECT_TRUE(help.status.ok());
  EXPECT_NE(help.answer->find("用法：korvane-search [选项] 关键词"), std::string::npos);
  EXPECT_NE(help.answer->find("--try-engine N PAGE.html"), std::string::npos);
  EXPECT_NE(help.answer->find(kExitStatusHelp), std::string::npos);
  EXPECT_EQ(help.answer->find("OPTIONS"), std::string::npos) << *help.answer;

  const ParsedCommandLine version = parse({"--version"});
  ASSERT_TRUE(version.answer.has_value());
  EXPECT_EQ(*version.answer, std::string("korvane-search ") + kProgramVersion + "\n");
}

// A repeatable option takes one value a time, so the keyword after it stays
// the keyword; values stay text until they are checked.
TEST(CliOptions, ValuesAreKeptAsGiven) {
  const ParsedCommandLine parsed =
      parse({"--host", "1=a.example", "--host", "2=b.example", "--include", "x y", "--exclude", "z",
             "--engines-dir", "/tmp/e", "--timeout", "0", "--try-engine", "2", "p.html", "电影"});
  ASSERT_TRUE(parsed.status.ok()) << parsed.status.message();
  const CliOptions& o = parsed.options;
  EXPECT_EQ(o.hosts, (std::vector<std::string>{"1=a.example", "2=b.example"}));
  EXPECT_EQ(o.include, std::vector<std::string>{"x y"});
  EXPECT_EQ(o.exclude, std::vector<std::string>{"z"});
  EXPECT_EQ(o.engine_dirs, std::vector<std::string>{"/tmp/e"});
  EXPECT_EQ(o.timeout, "0");
  EXPECT_EQ(o.try_engine, (std::vector<std::string>{"2", "p.html"}));
  EXPECT_EQ(o.keyword, "电影");

  const CliOptions defaults = parse({}).options;
  EXPECT_EQ(defaults.engine, "1");
  EXPECT_EQ(defaults.timeout, "30");
  EXPECT_EQ(defaults.max_page, "8");
  EXPECT_EQ(defaults.max_next_pages, "");
  EXPECT_EQ(defaults.keyword, "");
}

}  // namespace
}  // namespace korvane::cli
