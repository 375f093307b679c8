#include "search/row_filter.h"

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
