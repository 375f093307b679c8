#include "engine/page_cleaning.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "text/text_utils.h"

namespace korvane {
namespace {

const std::vector<CleaningPair> kSpacesAndTags = {
    {"\r\n", ""}, {" ", ""}, {"<b>", ""}, {"</b>", ""}, {R"(<bclass="pill">)", ""}};
const std::vector<CleaningPair> kTagsOnly = {
    {"\r\n", ""}, {R"(<span class="hl">)", ""}, {"</span>", ""}};
// A pair that makes the text longer cannot work in place.
const std::vector<CleaningPair> kGrowing = {{"\r\n", ""}, {"<br>", "<br/>"}, {" ", ""}};

struct Case {
  const char* page;
  const std::vector<CleaningPair>* pairs;
  const char* cleaned;
  const char* restored;  // the whole cleaned text read back
};

// Matching sees the cleaned text; reading back puts one space where white
// space was taken out, never inside a removed tag, never doubled.
TEST(PageCleaning, RestoresTheSpacesCleaningTookOut) {
  const Case cases[] = {
      {"电影 纪录片 1997 720p", &kSpacesAndTags, "电影纪录片1997720p", "电影 纪录片 1997 720p"},
      {"A <b>B</b> C", &kSpacesAndTags, "ABC", "A B C"},
      {"3.5<b class=\"pill\">GB</b>", &kSpacesAndTags, "3.5GB", "3.5GB"},
      {"x  \r\n   y", &kSpacesAndTags, "xy", "x y"},
      {"<B>Up</B>per", &kSpacesAndTags, "Upper", "Upper"},
      {"a<span class=\"hl\">b</span> c", &kTagsOnly, "ab c", "ab c"},
      {"a\r\n b", &kTagsOnly, "a b", "a b"},
      {"a\r\nb", &kTagsOnly, "ab", "a b"},
      {"a\r\nb<br>c d", &kGrowing, "ab<br/>cd", "a b<br/>c d"},
  };
  for (const Case& c : cases) {
    const CleanedPage page = clean_page(c.page, *c.pairs);
    EXPECT_EQ(page.text, c.cleaned) << c.page;
    EXPECT_EQ(restore_spaces(page, 0, page.text.size()), c.restored) << c.page;
  }
}

// Gaps far apart and close together, across many words of the gap record.
TEST(PageCleaning, RestoresEveryGapOfALongPage) {
  std::string page, cleaned, restored;
  for (int i = 0; i < 300; ++i) {
    const std::string word = "w" + std::to_string(i) + std::string(i % 70, 'x');
    page += word + (i % 3 == 0 ? " \r\n " : " ");
    cleaned += word;
    restored += (i == 0 ? "" : " ") + word;
  }
  const CleanedPage result = clean_page(page, kSpacesAndTags);
  EXPECT_EQ(result.text, cleaned);
  EXPECT_EQ(restore_spaces(result, 0, result.text.size()), restored);
}

TEST(PageCleaning, OnlySpacesInsideTheCaptureComeBack) {
  const CleanedPage page = clean_page("x <i> a b </i> y", kSpacesAndTags);
  ASSERT_EQ(page.text, "x<i>ab</i>y");
  const size_t a = page.text.find('a');
  EXPECT_EQ(restore_spaces(page, a, a + 2), "a b");
  EXPECT_EQ(restore_spaces(page, a, a), "");
  EXPECT_EQ(restore_spaces(page, a, 1000), "a b </i> y");
}

// The pairs applied one at a time, the plain way, with the gaps kept in a
// std::set: what clean_page must give however it groups the pairs.
struct Reference {
  std::string text;
  std::set<size_t> gaps;
};

Reference clean_one_by_one(std::string text, const std::vector<CleaningPair>& pairs) {
  std::set<size_t> gaps;
  for (const auto& [from, to] : pairs) {
    if (from.empty()) continue;
    const bool white = is_white_space_pair({from, to});
    std::string out;
    std::set<size_t> moved;
    size_t at = 0;
    auto copy = [&](size_t stop) {  // text[at, stop) and the gaps at at..stop
      for (auto g = gaps.lower_bound(at); g != gaps.end() && *g <= stop; ++g) {
        moved.insert(out.size() + (*g - at));
      }
      out.append(text, at, stop - at);
    };
    for (size_t hit; (hit = find_ignoring_ascii_case(text, from, at)) != std::string::npos;) {
      copy(hit);
      if (white) moved.insert(out.size());
      out += to;
      at = hit + from.size();
    }
    copy(text.size());
    text = std::move(out);
    gaps = std::move(moved);
  }
  return {text, gaps};
}

std::set<size_t> gaps_of(const CleanedPage& page) {
  std::set<size_t> gaps;
  for (size_t g = page.space_gaps.next(0); g != PositionSet::npos;
       g = page.space_gaps.next(g + 1)) {
    gaps.insert(g);
  }
  return gaps;
}

void expect_as_one_by_one(const std::string& page, const std::vector<CleaningPair>& pairs) {
  const Reference expected = clean_one_by_one(page, pairs);
  const CleanedPage cleaned = clean_page(page, pairs);
  std::string shown;
  for (const auto& [from, to] : pairs) shown += "[" + from + "->" + to + "]";
  EXPECT_EQ(cleaned.text, expected.text) << page << " " << shown;
  EXPECT_EQ(gaps_of(cleaned), expected.gaps) << page << " " << shown;
}

// One-byte pairs share the pass of the pair before them; the text and the
// gaps must be those of one pair after the other.
TEST(PageCleaning, GivesWhatOnePairAfterTheOtherGives) {
  const std::vector<CleaningPair> kEngine2 = {
      {"\r\n", ""}, {" ", ""}, {"<b>", ""}, {"</b>", ""}, {R"(<bclass="cpillyellow-pill">)", ""}};
  const std::vector<CleaningPair> kEngine3 = {
      {"\r\n", ""}, {R"(<span class="highlight">)", ""}, {"</span>", ""}};
  struct Case {
    std::string page;
    std::vector<CleaningPair> pairs;
  };
  const Case cases[] = {
      // A pair matching what an earlier pair left: the tag is whole only
      // once its spaces are gone.
      {"a <b class=\"c pill yellow-pill\">3 GB</b> z", kEngine2},
      {"<B CLASS=\"C PILL Yellow-Pill\">x</b>", kEngine2},
      {"<<b>/b>", kEngine2},  // removing <b> makes a </b>
      {"\r\r\n\n x \r\n", kEngine2},
      {"\r \n", kEngine2},  // the line break is whole only after the space goes
      {" \r\n", kEngine2},
      {"\r\n", kEngine2},
      {"", kEngine2},
      {"<span class=\"highlight\">a</span>\r\n<SPAN CLASS=\"HIGHLIGHT\"> b </Span>", kEngine3},
      {"</<span class=\"highlight\">span>", kEngine3},
      // Overlapping pairs: the earlier one wins the shared bytes.
      {"xaby abab", {{"ab", ""}, {"ba", "-"}, {"b", ""}}},
      {"aaaa", {{"aa", "a"}, {"a", ""}}},
      // A one-byte pair after a pair whose `to` holds its byte, or after
      // one-byte pairs: each sees the bytes the ones before made.
      {"a-b c-d", {{"-", " "}, {" ", ""}}},
      {"a b\tc", {{" ", "\t"}, {"\t", ""}}},
      {"AbBa", {{"a", "b"}, {"B", ""}}},
      {"x y  z", {{" ", ""}, {" ", ""}}},
      {"x\ty z", {{"<i>", ""}, {"\t", ""}, {" ", "_"}, {"_", ""}}},
      // Letters compared regardless of case, in one-byte pairs too.
      {"Ab aB", {{"AB", ""}, {"b", "c"}}},
      // Pairs at the very start and end, growing pairs, empty pairs.
      {" <br>x<br> ", {{"", "q"}, {" ", ""}, {"<br>", "<br/>"}, {" ", ""}}},
      {"<br> <br>", {{"<br>", "<br/>"}, {" ", ""}, {"/", ""}}},
      // Gaps before a pair removing a piece with gaps inside, at its edges.
      {"a <i> b </i> c <i>d</i>", {{" ", ""}, {"<i>b</i>", ""}, {"<I>", ""}}},
      {"a\r\n \r\nb", {{"\r\n", ""}, {" ", ""}, {"a", ""}, {"b", ""}}},
  };
  for (const Case& c : cases) expect_as_one_by_one(c.page, c.pairs);

  // Long runs for the sixteen-byte paths, and random pages over a few
  // bytes against random pair lists.
  std::string long_page;
  for (int i = 0; i < 200; ++i) {
    long_page +=
        std::string(static_cast<size_t>(i % 37), 'x') + (i % 5 ? " " : "\r\n<b>") + "Y</b>";
  }
  expect_as_one_by_one(long_page, kEngine2);
  expect_as_one_by_one(long_page, {{"\r\n", "\r\n\r\n"}, {" ", ""}, {"x", "yy"}});

  std::mt19937 random(12345);
  const std::string alphabet = "aAb \r\n<>";
  auto piece = [&](size_t max_size) {
    std::string text(random() % (max_size + 1), ' ');
    for (char& ch : text) ch = alphabet[random() % alphabet.size()];
    return text;
  };
  for (int round = 0; round < 3000; ++round) {
    std::vector<CleaningPair> pairs(random() % 5);
    for (auto& [from, to] : pairs) {
      from = piece(random() % 2 ? 1 : 3);
      to = random() % 2 ? std::string() : piece(random() % 3 ? 1 : 3);
    }
    expect_as_one_by_one(piece(40), pairs);
    if (HasFailure()) break;
  }
}

TEST(PageCleaning, WhiteSpacePairs) {
  EXPECT_TRUE(is_white_space_pair({"\r\n", ""}));
  EXPECT_TRUE(is_white_space_pair({" ", ""}));
  EXPECT_FALSE(is_white_space_pair({" ", "_"}));
  EXPECT_FALSE(is_white_space_pair({"<b>", ""}));
}

}  // namespace
}  // namespace korvane
