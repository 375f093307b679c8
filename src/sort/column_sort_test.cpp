#include "sort/column_sort.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace korvane {
namespace {

using testing::ElementsAre;

ResultTable names(std::initializer_list<const char*> list) {
  ResultTable rows;
  for (const char* name : list) rows.push_back({name, "1 MB", "magnet:?xt=urn:btih:x"});
  return rows;
}

ResultTable sizes(std::initializer_list<const char*> list) {
  ResultTable rows;
  int n = 0;
  for (const char* size : list) rows.push_back({"row" + std::to_string(n++), size, ""});
  return rows;
}

TEST(SortedOrder, EqualNamesKeepTheirListOrderInBothDirections) {
  const ResultTable rows = names({"b", "a", "a"});
  EXPECT_THAT(sorted_order(rows, kNameColumn, true), ElementsAre(1, 2, 0));
  EXPECT_THAT(sorted_order(rows, kNameColumn, false), ElementsAre(0, 1, 2));
}

TEST(SortedOrder, NamesCompareByGbkBytesCaseSensitive) {
  // Pinyin order for the common characters; capitals before small letters;
  // bytes compare unsigned, so Chinese (high bytes) comes after ASCII.
  const ResultTable rows = names({"从", "b", "阿", "波", "B", "a", "A"});
  EXPECT_THAT(sorted_order(rows, kNameColumn, true), ElementsAre(6, 4, 5, 1, 2, 3, 0));
  EXPECT_THAT(sorted_order(rows, kNameColumn, false), ElementsAre(0, 3, 2, 1, 5, 4, 6));
}

TEST(SortedOrder, NameKeyIsTheGbkEncoding) {
  EXPECT_EQ(name_sort_key("阿"), "\xB0\xA2");
  EXPECT_EQ(name_sort_key("Ab"), "Ab");
  EXPECT_LT(name_sort_key("阿"), name_sort_key("波"));
}

TEST(SortedOrder, SizesSortByValueWithRowsAndTextsUntouched) {
  const ResultTable rows = sizes({"700 MB", "1.5 GB", "12 KB", "300 MB"});
  const ResultTable before = rows;
  EXPECT_THAT(sorted_order(rows, kSizeColumn, true), ElementsAre(2, 3, 0, 1));
  EXPECT_THAT(sorted_order(rows, kSizeColumn, false), ElementsAre(1, 0, 3, 2));
  EXPECT_EQ(rows, before);
}

TEST(SortedOrder, SizesInLargerUnitsSortAboveSmallerOnes) {
  const ResultTable rows = sizes({"1.2 TB", "900 GB", "1023 MB", "1 GB", "2048 B"});
  EXPECT_THAT(sorted_order(rows, kSizeColumn, true), ElementsAre(4, 2, 3, 1, 0));
}

TEST(SortedOrder, UnreadableSizesComeLastInBothDirections) {
  const ResultTable rows = sizes({"未知", "2 MB", "", "1 MB", "? GB", "2048 KB"});
  // 2 MB and 2048 KB are equal: list order in both directions.
  EXPECT_THAT(sorted_order(rows, kSizeColumn, true), ElementsAre(3, 1, 5, 0, 2, 4));
  EXPECT_THAT(sorted_order(rows, kSizeColumn, false), ElementsAre(1, 5, 3, 0, 2, 4));
}

TEST(SortedOrder, OtherColumnsAndEmptyTablesKeepTheOrder) {
  const ResultTable rows = names({"b", "a", "c"});
  EXPECT_THAT(sorted_order(rows, 2, true), ElementsAre(0, 1, 2));
  EXPECT_THAT(sorted_order(rows, 2, false), ElementsAre(0, 1, 2));
  EXPECT_THAT(sorted_order(rows, -1, true), ElementsAre(0, 1, 2));
  EXPECT_TRUE(sorted_order(ResultTable{}, kNameColumn, true).empty());
  EXPECT_TRUE(sorted_order(ResultTable{}, kSizeColumn, false).empty());
}

TEST(SortedOrder, CancelFlag) {
  const ResultTable rows = sizes({"2 MB", "1 MB"});
  std::atomic<bool> cancel = false;
  EXPECT_EQ(sorted_order(rows, kSizeColumn, true, &cancel), (std::vector<size_t>{1, 0}));
  EXPECT_EQ(sorted_order(rows, kSizeColumn, true, nullptr), (std::vector<size_t>{1, 0}));
  cancel = true;
  EXPECT_EQ(sorted_order(rows, kSizeColumn, true, &cancel), std::nullopt);
  EXPECT_EQ(sorted_order(rows, kNameColumn, true, &cancel), std::nullopt);
}

// Seeders as numbers (12 after 9), unknown counts last in both directions,
// equal counts in list order.
TEST(SortedOrder, CountsSortAsNumbersWithUnknownLast) {
  const std::vector<int> counts = {-1, 12, 0, 9, -1, 12, 3};
  EXPECT_EQ(sorted_count_order(counts, true), (std::vector<size_t>{2, 6, 3, 1, 5, 0, 4}));
  EXPECT_EQ(sorted_count_order(counts, false), (std::vector<size_t>{1, 5, 3, 6, 2, 0, 4}));
  EXPECT_TRUE(sorted_count_order({}, true).empty());
}

TEST(SortDirectionsTest, EachColumnAlternatesStartingAscending) {
  SortDirections directions;
  EXPECT_FALSE(directions.last_ascending(kNameColumn));
  EXPECT_FALSE(directions.last_ascending(kSizeColumn));
  EXPECT_TRUE(directions.next_ascending(kNameColumn));
  EXPECT_FALSE(directions.next_ascending(kNameColumn));
  EXPECT_TRUE(directions.next_ascending(kNameColumn));
  // The size mark is its own.
  EXPECT_TRUE(directions.next_ascending(kSizeColumn));
  EXPECT_FALSE(directions.next_ascending(kSizeColumn));
  EXPECT_TRUE(directions.last_ascending(kNameColumn));
}

TEST(SortDirectionsTest, MarksAreSharedByAllListsAndTheLinkColumnChangesNone) {
  // One object for the program: names ascending on one list, then a click on
  // names in another list sorts it descending.
  SortDirections directions;
  ResultTable first = names({"b", "a"});
  ResultTable second = names({"x", "y"});
  EXPECT_THAT(sorted_order(first, kNameColumn, directions.next_ascending(kNameColumn)),
              ElementsAre(1, 0));
  EXPECT_THAT(sorted_order(second, kNameColumn, directions.next_ascending(kNameColumn)),
              ElementsAre(1, 0));

  directions.next_ascending(kSizeColumn);
  directions.next_ascending(2);
  EXPECT_FALSE(directions.last_ascending(kNameColumn));
  EXPECT_TRUE(directions.last_ascending(kSizeColumn));
  EXPECT_FALSE(directions.next_ascending(kSizeColumn));
  EXPECT_TRUE(directions.next_ascending(kNameColumn));
}

}  // namespace
}  // namespace korvane
