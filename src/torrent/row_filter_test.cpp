#include "torrent/row_filter.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

struct Case {
  const char* filter;
  const char* name;
  const char* size;
  bool passes;
};

TEST(RowFilter, WordsExclusionsAndSizeRanges) {
  const Case cases[] = {
      {"", "anything", "", true},
      {"ubuntu", "Ubuntu 22.04 桌面版", "3.5 GB", true},
      {"UBUNTU 桌面", "ubuntu 22.04 桌面版", "3.5 GB", true},
      {"ｕｂｕｎｔｕ", "Ubuntu", "1 GB", true},  // full-width typed, half-width printed
      {"ubuntu", "ＵＢＵＮＴＵ", "1 GB", true},  // and the other way round
      {"ubuntu server", "Ubuntu 桌面版", "1 GB", false},
      {"ubuntu -server", "ubuntu-server 最小安装", "1 GB", false},
      {"ubuntu -server", "Ubuntu 桌面版", "1 GB", true},
      {"-", "x", "", true},
      {"x264-dts", "movie x264-DTS", "", true},
      {">1GB", "a", "1.5 GB", true},
      {">1GB", "a", "700 MB", false},
      {"> 1GB", "a", "700 MB", false},
      {">= 1 GB", "a", "1024 MB", true},
      {"<4GB", "a", "4.5 GB", false},
      {"<=4GB", "a", "4 GB", true},
      {"500MB-4GB", "a", "1 GB", true},
      {"500MB-4GB", "a", "300 MB", false},
      {"500MB-4GB", "a", "5 GB", false},
      {"＞１ＧＢ", "a", "2 GB", true},
      {">1GB", "a", "unknown", false},  // an unreadable size fails a range
      {"电影 >1GB -预告", "电影 完整版", "2 GB", true},
      {"电影 >1GB -预告", "电影 预告片", "2 GB", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RowFilter::parse(c.filter).matches({c.name, c.size, ""}), c.passes)
        << "\"" << c.filter << "\" on \"" << c.name << "\" " << c.size;
  }
}

TEST(RowFilter, SeedersCondition) {
  struct SeedersCase {
    const char* filter;
    int seeders;  // -1: the row was not checked, or no count came
    bool passes;
  };
  const SeedersCase cases[] = {
      {"做种>0", 1, true},
      {"做种>0", 0, false},
      {"做种>0", -1, false},  // an unchecked row fails
      {"做种>5", 6, true},
      {"做种>5", 5, false},
      {"做种>=5", 5, true},
      {"做种>=5", 4, false},
      {"做种 > 2", 3, true},  // the comparison and the number as words of their own
      {"做种> 2", 2, false},
      {"做种＞０", 1, true},  // full-width typed
      {"电影 做种>0 -预告", 3, true},
      {"电影 做种>0 -预告", 0, false},
      {"做种", -1, false},   // no comparison: a word the name must hold
      {"做种>x", 3, false},  // no number: a word too
      {"", -1, true},
  };
  for (const SeedersCase& c : cases) {
    EXPECT_EQ(RowFilter::parse(c.filter).matches({"电影 完整版", "2 GB", ""}, c.seeders), c.passes)
        << "\"" << c.filter << "\" with " << c.seeders << " seeders";
  }
  const RowFilter filter = RowFilter::parse("做种>0");
  EXPECT_FALSE(filter.empty());
  EXPECT_TRUE(filter.needs_seeders());
  EXPECT_TRUE(filter.included().empty());
  EXPECT_FALSE(RowFilter::parse("做种").needs_seeders());
  EXPECT_EQ(RowFilter::parse("做种").included(), std::vector<std::string>{"做种"});
}

TEST(RowFilter, BuiltFromOptions) {
  RowFilter filter;
  EXPECT_TRUE(filter.empty());
  filter.include_word("Ubuntu 桌面");
  filter.exclude_word("server");
  filter.set_max_bytes(4.0 * 1024 * 1024 * 1024);
  EXPECT_FALSE(filter.empty());
  EXPECT_EQ(filter.included(), (std::vector<std::string>{"ubuntu", "桌面"}));
  EXPECT_TRUE(filter.matches({"UBUNTU 22.04 桌面版", "3.5 GB", ""}));
  EXPECT_FALSE(filter.matches({"ubuntu server 桌面", "3.5 GB", ""}));
  EXPECT_FALSE(filter.matches({"ubuntu 桌面", "5 GB", ""}));
}

}  // namespace
}  // namespace korvane
