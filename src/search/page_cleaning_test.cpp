#include "search/page_cleaning.h"

#include <gtest/gtest.h>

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

TEST(PageCleaning, WhiteSpacePairs) {
  EXPECT_TRUE(is_white_space_pair({"\r\n", ""}));
  EXPECT_TRUE(is_white_space_pair({" ", ""}));
  EXPECT_FALSE(is_white_space_pair({" ", "_"}));
  EXPECT_FALSE(is_white_space_pair({"<b>", ""}));
}

}  // namespace
}  // namespace korvane
