#include "text/age_text.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(AgeText, CountsInTheLargestWholeUnit) {
  struct Case {
    long long seconds_ago;
    const char* text;
  };
  const Case cases[] = {
      {-30, "刚刚"},        {0, "刚刚"},         {59, "刚刚"},
      {60, "1 分钟前"},     {3599, "59 分钟前"}, {3 * 3600 + 59, "3 小时前"},
      {86399, "23 小时前"}, {86400, "1 天前"},   {40 * 86400, "40 天前"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(age_text(1'000'000 - c.seconds_ago, 1'000'000), c.text) << c.seconds_ago;
  }
}

}  // namespace
}  // namespace korvane
