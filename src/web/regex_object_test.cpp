/*
 * Exercises the regex layer through RegexObject, and once through find_matches directly, checking
 * the dialect, what each option changes, and what is left readable after success, no match, or
 * failure. Most tests build a fresh object, so a test sees only the execute it made. Others run a
 * second execute on the same object to prove that it replaces the first match set and the limit
 * flag. The thread test shares one CompiledPattern among four threads, each with its own
 * RegexObject.
 */
#include "web/regex_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace korvane {
namespace {

// One row: `pattern` is run with default options over `subject`, expecting `count` matches.
struct DialectCase {
  const char* pattern;
  std::string subject;
  int count;
  const char* first;  // text of the first match when count > 0
};

// Default options are case-insensitive, multi-line and global; every row must still execute
// successfully, even those expecting no match.
TEST(RegexObjectTest, DialectWithDefaultOptions) {
  const DialectCase cases[] = {
      {"ABC", "xabcx", 1, "abc"},  // letter case ignored by default
      {"é", "É", 1, "É"},          // also beyond ASCII
      {"a.b", "a\nb", 0, ""},
      {"a.b", "a\rb", 0, ""},
      {"a.b", "a\r\nb", 0, ""},
      {"a.b", "a\u2028b", 0, ""},
      {"a.+", "abc\r\ndef", 1, "abc"},
      {"^def$", "abc\r\ndef\r\nghi", 1, "def"},  // multi-line by default
      {"\\w+", "中文abc文", 1, "abc"},           // \w is ASCII only
      {"[^\\w]", "a中", 1, "中"},                // a whole character, not a byte
      {"\\d", "１2", 1, "2"},
      {"\\s", "中\u3000文 ", 1, " "},
      {"\\u4e2d", "文中", 1, "中"},  // ECMAScript \uHHHH
      {"a[^]b", "a\nb", 1, "a\nb"},  // ECMAScript "any character" class
      {"<td>(.*?)</td>", "<td>1</td><td>2</td>", 2, "<td>1</td>"},
  };
  for (const DialectCase& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " over " + c.subject);
    RegexObject re;
    ASSERT_TRUE(re.execute(c.pattern, c.subject));
    EXPECT_EQ(re.match_count(), c.count);
    // Indexes are 1-based, and a reading past the last match gives "", which is why rows with no
    // match expect "".
    EXPECT_EQ(re.match_text(1), c.first);
  }
}

TEST(RegexObjectTest, OptionsChangeTheDialect) {
  RegexObject re;
  EXPECT_TRUE(re.execute("ABC", "abc", /*case_sensitive=*/true));
  EXPECT_EQ(re.match_count(), 0);

  // With multi-line off, "^" matches only at offset 0, so the "b" after the line break is not
  // found.
  EXPECT_TRUE(re.execute("^b", "a\nb", false, /*multiline=*/false));
  EXPECT_EQ(re.match_count(), 0);
  // As in ECMAScript, "$" without multi-line is the very end only.
  EXPECT_TRUE(re.execute("a$", "a\n", false, false));
  EXPECT_EQ(re.match_count(), 0);

  // Not global keeps only the first match, so replace rewrites "1" and leaves "2" and "3".
  EXPECT_TRUE(re.execute("\\d", "1 2 3", false, true, /*global=*/false));
  EXPECT_EQ(re.match_count(), 1);
  EXPECT_EQ(re.replace("#"), "# 2 3");
}

TEST(RegexObjectTest, NoMatchIsASuccessWithNothingToRead) {
  RegexObject re;
  EXPECT_TRUE(re.execute("(x)", "abc"));
  EXPECT_EQ(re.match_count(), 0);
  EXPECT_EQ(re.group_count(), 0);
  // Starts at 7 so the test proves the call writes -1 rather than leaving the value alone.
  int position = 7;
  EXPECT_EQ(re.match_text(1, &position), "");
  EXPECT_EQ(position, -1);
  EXPECT_EQ(re.group_text(1, 1), "");
  // A successful execute with no match makes replace return the subject unchanged; after a failed
  // execute it returns "".
  EXPECT_EQ(re.replace("y"), "abc");
}

TEST(RegexObjectTest, UnusablePatternFailsAndLeavesNothing) {
  // Each pattern fails to compile; the last is a lone byte that is not valid UTF-8.
  for (const char* pattern : {"(abc", "a)", "[a", "*a", "a{2,1}", "\xff"}) {
    SCOPED_TRACE(pattern);
    RegexObject re;
    // A prior successful execute, so the test shows that the failing one clears the old matches.
    ASSERT_TRUE(re.execute("b", "abc"));
    EXPECT_FALSE(re.execute(pattern, "abc"));
    EXPECT_EQ(re.match_count(), 0);
    EXPECT_EQ(re.match_text(1), "");
    EXPECT_EQ(re.group_count(), 0);
    EXPECT_EQ(re.replace("x"), "");
    // Even after the failure, get_pattern still reports the pattern that was tried.
    EXPECT_EQ(re.get_pattern(), pattern);
    EXPECT_FALSE(CompiledPattern::compile(pattern).usable());
  }
  RegexObject re;
  EXPECT_FALSE(re.execute(CompiledPattern(), "abc"));
}

TEST(RegexObjectTest, InvalidUtf8SubjectFails) {
  // 10001 ASCII bytes followed by a lone lead byte: "a" would match at offset 0, yet the whole
  // subject must be rejected.
  const std::string long_tail = "a" + std::string(10000, 'b') + "\xc3";
  for (const std::string& subject : {std::string("abc\xff"), long_tail, std::string("\xff")}) {
    RegexObject re;
    EXPECT_FALSE(re.execute("a", subject));
    EXPECT_EQ(re.match_count(), 0);
    EXPECT_EQ(re.replace("x"), "");
    // Also when the pattern is longer than the subject.
    EXPECT_FALSE(re.execute("abcdefgh", subject));
  }
}

TEST(RegexObjectTest, GroupsAndPositions) {
  RegexObject re;
  // The only match is "b" at byte 1, where group 1 is unset and group 2 is set.
  ASSERT_TRUE(re.execute("(a)|(b)", "xb"));
  ASSERT_EQ(re.match_count(), 1);
  EXPECT_EQ(re.group_count(), 2);
  int position = 0;
  EXPECT_EQ(re.group_text(1, 1, &position), "");  // took no part
  EXPECT_EQ(position, -1);
  EXPECT_EQ(re.group_text(1, 2, &position), "b");
  EXPECT_EQ(position, 1);
  EXPECT_EQ(re.group_text(1, 3), "");  // past the last group
  EXPECT_EQ(re.group_text(2, 1), "");  // past the last match
  // Match index 0 is out of range because indexes start at 1.
  EXPECT_EQ(re.group_text(0, 1), "");

  ASSERT_TRUE(re.execute("中文(.+?)结束", "前中文测试结束后"));
  EXPECT_EQ(re.match_text(1, &position), "中文测试结束");
  // Offsets are in bytes: "前" takes 3 bytes in UTF-8, and "中文" adds 6 more, giving 9 for the
  // group.
  EXPECT_EQ(position, 3);  // bytes
  EXPECT_EQ(re.group_text(1, 1, &position), "测试");
  EXPECT_EQ(position, 9);
}

TEST(RegexObjectTest, QuoteEscape) {
  const std::string subject = R"(<a href="x.html">#引号y#引号</a>)";
  RegexObject re;
  // Quote escape turns each "#引号" into a double quote before compiling.
  ASSERT_TRUE(re.execute("href=#引号(.*?)#引号", subject, false, true, true, true));
  EXPECT_EQ(re.group_text(1, 1), "x.html");
  EXPECT_EQ(re.get_pattern(), "href=\"(.*?)\"");

  // Without quote escape the marker is ordinary text and matches the literal marker in the
  // subject.
  ASSERT_TRUE(re.execute("#引号(.*?)#引号", subject));  // the marker taken literally
  EXPECT_EQ(re.group_text(1, 1), "y");
  EXPECT_EQ(re.get_pattern(), "#引号(.*?)#引号");
}

TEST(RegexObjectTest, SecondExecuteReplacesTheFirst) {
  RegexObject re;
  ASSERT_TRUE(re.execute("(\\d)", "1 2 3"));
  ASSERT_EQ(re.match_count(), 3);
  ASSERT_TRUE(re.execute("([a-z]+)", "99 xy"));
  EXPECT_EQ(re.match_count(), 1);
  EXPECT_EQ(re.match_text(1), "xy");
  EXPECT_EQ(re.match_text(2), "");
  EXPECT_EQ(re.get_pattern(), "([a-z]+)");
  EXPECT_EQ(re.replace("-"), "99 -");
}

TEST(RegexObjectTest, EmptyMatchesNeverSplitACharacter) {
  RegexObject re;
  // "中文" is 6 bytes, and the empty matches fall at 0, 3 and 6, never inside a character.
  ASSERT_TRUE(re.execute("x*", "中文"));
  ASSERT_EQ(re.match_count(), 3);
  int position = 0;
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(re.match_text(i, &position), "");
    EXPECT_EQ(position, (i - 1) * 3);
  }
  EXPECT_EQ(re.replace("-"), "-中-文-");

  // After a non-empty match, an empty one may follow at its end.
  ASSERT_TRUE(re.execute("\\d*", "12中"));
  ASSERT_EQ(re.match_count(), 3);
  EXPECT_EQ(re.match_text(1), "12");
  EXPECT_EQ(re.replace("<$&>"), "<12><>中<>");
}

TEST(RegexObjectTest, ReplacementForms) {
  struct Case {
    const char* replacement;
    const char* result;
  };
  // The subject has two matches and two groups. "$10" reads as $1 followed by "0", "$02" means
  // group 2, and "$3", "$0" and a lone "$" stay literal. For the second match, "$`" is "[a:b] ["
  // and "$'" is "]".
  const Case cases[] = {
      {"$2=$1", "[b=a] [d=c]"},     {"$&$&", "[a:ba:b] [c:dc:d]"}, {"$$1", "[$1] [$1]"},
      {"$3$0$", "[$3$0$] [$3$0$]"}, {"$10", "[a0] [c0]"},          {"$02", "[b] [d]"},
      {"$`|", "[[|] [[a:b] [|]"},   {"$'", "[] [c:d]] []]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacement);
    RegexObject re;
    ASSERT_TRUE(re.execute("(\\w):(\\w)", "[a:b] [c:d]"));
    EXPECT_EQ(re.replace(c.replacement), c.result);
  }
}

TEST(RegexObjectTest, CopyAndDestroy) {
  RegexObject re;
  ASSERT_TRUE(re.execute("(b+)", "abbc"));
  // The copy owns its own subject and matches, so the next execute on `re` leaves it unchanged.
  RegexObject copy = re.copy();
  ASSERT_TRUE(re.execute("x", "y"));
  EXPECT_EQ(copy.match_count(), 1);
  EXPECT_EQ(copy.group_text(1, 1), "bb");
  EXPECT_EQ(copy.get_pattern(), "(b+)");

  // After destroy the object reads like a default-constructed one.
  copy.destroy();
  EXPECT_EQ(copy.match_count(), 0);
  EXPECT_EQ(copy.get_pattern(), "");
  EXPECT_EQ(copy.replace("z"), "");
  EXPECT_EQ(RegexObject().replace("z"), "");
}

TEST(RegexObjectTest, SharedCompiledPatternAcrossThreads) {
  const CompiledPattern pattern = CompiledPattern::compile("<td>(\\d+)</td>");
  ASSERT_TRUE(pattern.usable());
  std::string page;
  // The "<TD>" tags still match because letter case is ignored, giving exactly 2000 matches.
  for (int i = 0; i < 2000; ++i) page += "<TD>" + std::to_string(i) + "</td>中\n";

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        RegexObject re;
        bool ok = re.execute(pattern, page) && re.match_count() == 2000;
        // Samples every 333rd match; match i holds the number i-1.
        for (int i = 1; ok && i <= 2000; i += 333)
          ok = re.group_text(i, 1) == std::to_string(i - 1);
        if (!ok) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(RegexObjectTest, LazyGroupThatNeverClosesOverALargePageReturns) {
  std::string page;
  // Each 10-byte piece opens "<td>" and never closes it; the test requires only a true return with
  // no match.
  for (int i = 0; i < 200000; ++i) page += "<td>a</tdx";  // 2 MB on one line
  RegexObject re;
  EXPECT_TRUE(re.execute("<td>(.*?)</td>", page));
  EXPECT_EQ(re.match_count(), 0);
}

TEST(RegexObjectTest, RunawayBacktrackingStopsAndKeepsEarlierMatches) {
  // "aac" matches quickly; the 40 a's with no "b" or "c" after them make the nested quantifier
  // backtrack until the match limit stops the call.
  const std::string subject = "aac " + std::string(40, 'a');
  RegexObject re;
  EXPECT_TRUE(re.execute("(a+)+[bc]", subject));
  EXPECT_TRUE(re.limit_reached());
  EXPECT_EQ(re.match_count(), 1);
  EXPECT_EQ(re.match_text(1), "aac");

  // A new execute clears the limit flag.
  EXPECT_TRUE(re.execute("a", "a"));
  EXPECT_FALSE(re.limit_reached());
}

// A budget is checked before every call: once its deadline has passed or its
// cancel is set, no further call starts and the run says it was cut.
TEST(RegexObjectTest, ASpentBudgetStopsBeforeTheNextCall) {
  using Clock = std::chrono::steady_clock;
  const CompiledPattern pattern = CompiledPattern::compile("\\d");
  const std::string subject = "1 2 3";
  // A cancel flag stops a run only while it is true, so "time left" with `running` false finds all
  // three matches.
  std::atomic<bool> cancelled{true};
  std::atomic<bool> running{false};
  const struct {
    const char* name;
    MatchBudget budget;
    int matches;
  } cases[] = {
      {"unbounded", {}, 3},
      {"time left", {Clock::now() + std::chrono::hours(1), &running}, 3},
      {"deadline passed", {Clock::now() - std::chrono::milliseconds(1), nullptr}, 0},
      {"cancelled", {Clock::time_point::max(), &cancelled}, 0},
  };
  for (const auto& c : cases) {
    MatchSpans spans;
    EXPECT_TRUE(find_matches(pattern, subject, true, &spans, false, &c.budget)) << c.name;
    EXPECT_EQ(spans.count(), c.matches) << c.name;
    // limit_reached is set exactly when the budget was spent before the first call, which is why
    // these rows expect zero matches.
    EXPECT_EQ(spans.limit_reached, c.matches == 0) << c.name;
  }
}

}  // namespace
}  // namespace korvane
