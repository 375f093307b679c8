#include "text/text_utils.h"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <climits>
#include <string>
#include <vector>

namespace korvane {
namespace {

constexpr size_t kNone = std::string_view::npos;

TEST(AsciiCase, LowersAsciiLettersOnly) {
  // '@', '[', '`' and '{' border the letter ranges; bytes from 0x80 up are kept.
  EXPECT_EQ(ascii_lower("AbZ@[`{ 名Ä"), "abz@[`{ 名Ä");
  EXPECT_EQ(ascii_lower(""), "");
}

TEST(AsciiCase, ComparesAndFindsRegardlessOfAsciiCase) {
  struct EqualCase {
    std::string_view a, b;
    bool equal;
  };
  const EqualCase equal_cases[] = {
      {"Location", "LOCATION", true},
      {"Location", "Locatio", false},
      {"", "", true},
      {"@", "`", false},
      {"[", "{", false},
      {"Ä", "ä", false},
  };
  for (const EqualCase& c : equal_cases) {
    EXPECT_EQ(equals_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }

  struct FindCase {
    std::string_view text, needle;
    size_t from;
    size_t found;        // ASCII letter case ignored
    size_t found_exact;  // exact bytes
  };
  const FindCase find_cases[] = {
      {"xxUser-Agent: y", "user-agent: ", 0, 2, kNone},
      {"abcABC", "ABC", 1, 3, 3},
      {"abcABC", "abc", 1, 3, kNone},
      {"abc", "", 1, 1, 1},
      {"abc", "", 3, 3, 3},
      {"abc", "", 4, kNone, kNone},
      {"abc", "abcd", 0, kNone, kNone},
      {"ab", "b", 3, kNone, kNone},
      {"a@", "`", 0, kNone, kNone},
      {"大小Kb", "KB", 0, 6, kNone},
      // Needles with letters and other bytes: the match may start before
      // the first byte that has no other case, and must fit in the text.
      {"<SPAN class=x><span class=y>", "<span class=y>", 0, 14, 14},
      {"<SPAN class=x><span class=y>", "<span class=", 1, 14, 14},
      {"ab<B>", "b>", 0, 3, kNone},
      {"xab<", "AB<", 1, 1, kNone},
      {"xab<", "AB<", 2, kNone, kNone},
      {"ab<x", "b<xy", 0, kNone, kNone},
      {"a\r\nb\r\n", "\r\n", 2, 4, 4},
  };
  for (const FindCase& c : find_cases) {
    SCOPED_TRACE(testing::Message() << c.text << " / " << c.needle << " from " << c.from);
    EXPECT_EQ(find_ignoring_ascii_case(c.text, c.needle, c.from), c.found);
    EXPECT_EQ(find_text(c.text, c.needle, c.from, false), c.found);
    EXPECT_EQ(find_text(c.text, c.needle, c.from, true), c.found_exact);
  }
}

struct Utf8Piece {
  char32_t code;
  std::string bytes;
  bool operator==(const Utf8Piece&) const = default;
};

std::vector<Utf8Piece> utf8_pieces(std::string_view text) {
  std::vector<Utf8Piece> pieces;
  for_each_utf8_char(text, [&](char32_t code, std::string_view bytes) {
    pieces.push_back({code, std::string(bytes)});
  });
  return pieces;
}

TEST(Utf8Chars, SplitsTheTextIntoCharactersAndIllFormedBytes) {
  constexpr char32_t kBad = kReplacementChar;
  struct Case {
    const char* name;
    std::string text;
    std::vector<Utf8Piece> pieces;
    bool valid;
  };
  const Case cases[] = {
      {"empty", "", {}, true},
      {"one to four bytes",
       "a\xC3\xA9\xE7\x94\xB5\xF0\x9F\x8E\x89",
       {{U'a', "a"}, {0xE9, "\xC3\xA9"}, {0x7535, "\xE7\x94\xB5"}, {0x1F389, "\xF0\x9F\x8E\x89"}},
       true},
      {"zero byte",
       std::string("a\0b", 3),
       {{U'a', "a"}, {0, std::string(1, '\0')}, {U'b', "b"}},
       true},
      {"a real U+FFFD", "\xEF\xBF\xBD", {{kBad, "\xEF\xBF\xBD"}}, true},
      {"stray byte", "x\xFFy", {{U'x', "x"}, {kBad, "\xFF"}, {U'y', "y"}}, false},
      {"lone continuation byte", "\x80", {{kBad, "\x80"}}, false},
      {"cut short inside",
       "\xE7\x94"
       "a",
       {{kBad, "\xE7\x94"}, {U'a', "a"}},
       false},
      {"cut short at the end", "a\xF0\x9F\x8E", {{U'a', "a"}, {kBad, "\xF0\x9F\x8E"}}, false},
      {"overlong form", "\xC0\xAF", {{kBad, "\xC0"}, {kBad, "\xAF"}}, false},
      {"surrogate", "\xED\xA0\x80", {{kBad, "\xED"}, {kBad, "\xA0"}, {kBad, "\x80"}}, false},
      {"past U+10FFFF",
       "\xF4\x90\x80\x80",
       {{kBad, "\xF4"}, {kBad, "\x90"}, {kBad, "\x80"}, {kBad, "\x80"}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_pieces(c.text), c.pieces);
    EXPECT_EQ(is_valid_utf8(c.text), c.valid);
    // Long runs of ASCII around it are read a word at a time.
    EXPECT_EQ(is_valid_utf8("0123456789abc" + c.text + "0123456789"), c.valid);
  }
}

// Every two-byte sequence and the three-byte ones around each range edge
// are judged as ICU's U8_NEXT judges them.
TEST(Utf8Chars, ValidAsIcuSaysForEveryShortSequence) {
  auto icu_valid = [](const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
      UChar32 c;
      U8_NEXT(bytes, i, length, c);
      if (c < 0) return false;
    }
    return true;
  };
  const unsigned char edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int second = 0; second <= 0xFF; ++second) {
      const std::string two = {static_cast<char>(lead), static_cast<char>(second)};
      ASSERT_EQ(is_valid_utf8(two), icu_valid(two)) << lead << " " << second;
      for (const unsigned char third : edges) {
        const std::string three = two + static_cast<char>(third);
        ASSERT_EQ(is_valid_utf8(three), icu_valid(three)) << lead << " " << second << " " << +third;
      }
    }
  }
}

TEST(Utf8Chars, NextCharStartsAtAnyCharacter) {
  const std::string text = "a电\xFF";
  size_t at = 1;
  EXPECT_EQ(next_utf8_char(text, at), U'电');
  EXPECT_EQ(at, 4u);
  EXPECT_EQ(next_utf8_char(text, at), kReplacementChar);
  EXPECT_EQ(at, 5u);
}

TEST(Spaces, EachTrimHasItsOwnSpaces) {
  struct Case {
    std::string_view text;
    std::string_view spaces_trimmed;  // ASCII space and U+3000
    std::string_view white_space_trimmed;
    std::string_view blanks_trimmed;
    std::string_view spaces_removed;
  };
  const Case cases[] = {
      {"", "", "", "", ""},
      {"   ", "", "", "", ""},
      {" 　a b　 ", "a b", "　a b　", "　a b　", "ab"},
      {"\t\r\n x \v\f", "\t\r\n x \v\f", "x", "\r\n x \v\f", "\t\r\nx\v\f"},
      {"\t x\t", "\t x\t", "x", "x", "\tx\t"},
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0",
       "\xC2\xA0x\xC2\xA0"},                                              // U+00A0 is none of them
      {"x\xE3\x80", "x\xE3\x80", "x\xE3\x80", "x\xE3\x80", "x\xE3\x80"},  // a cut U+3000
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trim_spaces(c.text), c.spaces_trimmed);
    EXPECT_EQ(trim_ascii_white_space(c.text), c.white_space_trimmed);
    EXPECT_EQ(trim_ascii_blanks(c.text), c.blanks_trimmed);
    EXPECT_EQ(remove_spaces(c.text), c.spaces_removed);
  }
}

TEST(Spaces, SplitsWordsAtWhiteSpaceAndFullWidthSpaces) {
  using Words = std::vector<std::string_view>;
  const struct {
    std::string_view text;
    Words words;
  } cases[] = {
      {"", {}},
      {" \t\r\n\v\f　", {}},
      {"ubuntu", {"ubuntu"}},
      {"  ubuntu 22.04\tiso\n", {"ubuntu", "22.04", "iso"}},
      {"电影　高清", {"电影", "高清"}},          // U+3000 between words
      {"　电影　　1080p　", {"电影", "1080p"}},  // and around them, several in a row
      {"a -b >1GB", {"a", "-b", ">1GB"}},
      {"a\xC2\xA0"
       "b",
       {"a\xC2\xA0"
        "b"}},                                     // U+00A0 joins
      {"a\xE3\x80 b", {"a\xE3\x80", "b"}},         // a cut U+3000 is part of its word
      {"ａ\xE3\x80\x81ｂ", {"ａ\xE3\x80\x81ｂ"}},  // U+3001 is no space
  };
  for (const auto& c : cases) EXPECT_EQ(split_words(c.text), c.words) << c.text;
}

TEST(QuoteMarker, EachMarkerBecomesOneQuote) {
  struct Case {
    std::string_view text, replaced;
  };
  const Case cases[] = {
      {"href=#引号(.*?)#引号", "href=\"(.*?)\""},
      {"#引号#引号", "\"\""},
      {"#引#引号号", "#引\"号"},
      {"#引", "#引"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(replace_quote_marker(c.text), c.replaced) << c.text;
}

struct BetweenCase {
  const char* text;
  const char* start;
  const char* end;
  const char* expected;
};

class TextBetween : public testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetween, CutsTheTextBetweenTheMarkers) {
  const BetweenCase& c = GetParam();
  EXPECT_EQ(text_between(c.text, c.start, c.end), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextBetween,
    testing::Values(BetweenCase{"共找到25条结果", "找到", "条结果", "25"},
                    BetweenCase{"共找到25条结果", "没有", "条结果", ""},
                    BetweenCase{"共找到25条", "找到", "条结果", ""},
                    // The end marker is only looked for after the start marker.
                    BetweenCase{"条结果 找到25", "找到", "条结果", ""},
                    BetweenCase{"找到条结果", "找到", "条结果", ""},
                    BetweenCase{"ab找到1条结果 找到2条结果", "找到", "条结果", "1"},
                    BetweenCase{R"(<a href="x">)", "href=#引号", "#引号>", "x"},
                    BetweenCase{"a#引号b#引号c", "a#引号", "c", ""},
                    BetweenCase{"", "a", "b", ""}));

struct ReplaceCase {
  const char* text;
  bool case_sensitive;
  std::vector<ReplacePair> pairs;
  const char* expected;
};

class ReplacePairs : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplacePairs, AppliesThePairsInOrder) {
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(replace_pairs(c.text, c.case_sensitive, c.pairs), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacePairs,
    testing::Values(ReplaceCase{"a\r\nb c", false, {{"\r\n", ""}, {" ", ""}}, "abc"},
                    ReplaceCase{"<B>x</b><b>y", false, {{"<b>", ""}, {"</b>", ""}}, "xy"},
                    ReplaceCase{"<B>x", true, {{"<b>", ""}}, "<B>x"},
                    // Replaced text is not scanned again; a later pair sees the result.
                    ReplaceCase{"aaa", true, {{"a", "aa"}}, "aaaaaa"},
                    ReplaceCase{"abc", true, {{"ab", "x"}, {"xc", "y"}}, "y"},
                    ReplaceCase{"abc", true, {{"", "x"}}, "abc"},
                    // Letter case is ignored for ASCII letters only.
                    ReplaceCase{"Ä大小ä", false, {{"ä", "-"}}, "Ä大小-"},
                    ReplaceCase{"名称 名称", false, {{"名称", "n"}}, "n n"}));

struct IntegerCase {
  const char* text;
  int expected;
};

class ReadInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(ReadInteger, ReadsLeadingDigits) {
  EXPECT_EQ(read_integer(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadInteger,
                         testing::Values(IntegerCase{"25", 25}, IntegerCase{"  \t7", 7},
                                         IntegerCase{"1,234", 1}, IntegerCase{"+12x", 12},
                                         IntegerCase{"-3", -3}, IntegerCase{"２５", 25},
                                         IntegerCase{"1２3", 123}, IntegerCase{"x25", 0},
                                         IntegerCase{"", 0}, IntegerCase{"-", 0},
                                         IntegerCase{"99999999999", INT_MAX},
                                         IntegerCase{"-99999999999", INT_MIN}));

class ReadGroupedInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(ReadGroupedInteger, ReadsCountsWithThousandsSeparators) {
  EXPECT_EQ(read_grouped_integer(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadGroupedInteger,
    testing::Values(IntegerCase{"1,197,100", 1197100}, IntegerCase{" 12，345 条", 12345},
                    IntegerCase{"1.234", 1234}, IntegerCase{"1 234 567", 1234567},
                    IntegerCase{"1\u00A0234", 1234}, IntegerCase{"1\u202F234", 1234},
                    IntegerCase{"１，２３４", 1234}, IntegerCase{"25", 25},
                    IntegerCase{"1234", 1234}, IntegerCase{"1.5 GB", 1}, IntegerCase{"1,23", 1},
                    IntegerCase{"1,2345", 1}, IntegerCase{"2019 123", 2019},
                    IntegerCase{"12,345,67", 12345}, IntegerCase{"1,234,", 1234},
                    IntegerCase{"x25", 0}, IntegerCase{"", 0},
                    IntegerCase{"99,999,999,999", INT_MAX}));

}  // namespace
}  // namespace korvane
