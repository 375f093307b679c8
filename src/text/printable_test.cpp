#include "text/printable.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(DisplayWidth, CountsWideCharactersTwice) {
  struct {
    const char* text;
    int width;
  } cases[] = {{"abc", 3},       {"电影", 4}, {"ｱ", 1},    {"Ａ", 2},
               {"e\xCC\x81", 1}, {"🎉", 2},    {"한국", 4}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(display_width(c.text), c.width) << c.text;
}

TEST(Printable, ReplacesControlCharacters) {
  EXPECT_EQ(printable("a\x1b[31mb"), "a\xEF\xBF\xBD[31mb");
  EXPECT_EQ(printable("x\ty\r\n"), "x\xEF\xBF\xBDy\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(printable("\xC2\x9B"
                      "2J"),
            "\xEF\xBF\xBD"
            "2J");  // C1 control
  EXPECT_EQ(printable("电影 ok"), "电影 ok");
  EXPECT_EQ(printable("bad\xFF"), "bad\xEF\xBF\xBD");
  // Bidirectional controls: a right-to-left override, an isolate, a mark.
  EXPECT_EQ(printable("bidi \u202Egpj.exe"), "bidi \uFFFDgpj.exe");
  EXPECT_EQ(printable("\u2067x\u2069"), "\uFFFDx\uFFFD");
  EXPECT_EQ(printable("a\u200Fb"), "a\uFFFDb");
  // Lines and columns of a table keep their breaks and tabs.
  EXPECT_EQ(printable_lines("a\tb\n\x1b]52;c;eA==\x07\u202E\n"),
            "a\tb\n\uFFFD]52;c;eA==\uFFFD\uFFFD\n");
}

}  // namespace
}  // namespace korvane
