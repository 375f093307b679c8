#include "torrent/result_row.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

ResultTable rows_with_links(std::initializer_list<const char*> links) {
  ResultTable rows;
  int n = 0;
  for (const char* link : links) rows.push_back({"name" + std::to_string(n++), "1GB", link});
  return rows;
}

std::vector<std::string> column_of(const ResultTable& rows, int column) {
  std::vector<std::string> out;
  for (const ResultRow& row : rows) out.push_back(row.column(column));
  return out;
}

TEST(RemoveDuplicateRows, KeepsTheFirstRowOfEachTextInOrder) {
  ResultTable rows = rows_with_links({"a", "b", "a", "c", "b"});
  remove_duplicate_rows(rows, 2);
  EXPECT_EQ(column_of(rows, 2), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(column_of(rows, 0), (std::vector<std::string>{"name0", "name1", "name3"}));
}

TEST(RemoveDuplicateRows, EmptyTextsAreOneTextAndCaseCounts) {
  ResultTable rows = rows_with_links({"", "A", "", "a", ""});
  remove_duplicate_rows(rows, 2);
  EXPECT_EQ(column_of(rows, 2), (std::vector<std::string>{"", "A", "a"}));
}

TEST(RemoveDuplicateRows, LongTextsSurviveTheMoves) {
  // Texts longer than a short-string buffer and ones inside it, moved around.
  std::string long_link = "magnet:?xt=urn:btih:" + std::string(40, 'f');
  ResultTable rows = rows_with_links({"x", "x", long_link.c_str(), "y", long_link.c_str(), "z"});
  remove_duplicate_rows(rows, 2);
  EXPECT_EQ(column_of(rows, 2), (std::vector<std::string>{"x", long_link, "y", "z"}));
}

TEST(RemoveDuplicateRows, EmptyTableAndOtherColumns) {
  ResultTable empty;
  remove_duplicate_rows(empty, 2);
  EXPECT_TRUE(empty.empty());

  ResultTable rows = {{"n", "1GB", "a"}, {"n", "2GB", "b"}};
  remove_duplicate_rows(rows, 0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].size, "1GB");
  // A column the row lacks reads as the empty text for every row.
  rows = {{"n", "1GB", "a"}, {"m", "2GB", "b"}};
  remove_duplicate_rows(rows, 7);
  EXPECT_EQ(rows.size(), 1u);
}

TEST(AddSourceInEngineOrder, KeepsEngineOrderAndEachLabelOnce) {
  const std::vector<std::string> labels = {"引擎1", "引擎2", "引擎3", "引擎4"};
  using Sources = std::vector<std::string>;
  struct {
    Sources before;
    size_t engine;
    Sources after;
    bool added;
  } cases[] = {
      {{}, 2, {"引擎3"}, true},
      {{"引擎1", "引擎4"}, 2, {"引擎1", "引擎3", "引擎4"}, true},
      {{"引擎2", "引擎3"}, 0, {"引擎1", "引擎2", "引擎3"}, true},
      {{"引擎1", "引擎2"}, 3, {"引擎1", "引擎2", "引擎4"}, true},
      {{"引擎1", "引擎3"}, 2, {"引擎1", "引擎3"}, false},
      // A source that is no engine's label (a row that came with its own
      // texts) counts as later than every engine.
      {{"引擎1", "别处"}, 1, {"引擎1", "引擎2", "别处"}, true},
      {{"别处", "引擎4"}, 0, {"引擎1", "别处", "引擎4"}, true},
  };
  for (const auto& c : cases) {
    Sources sources = c.before;
    EXPECT_EQ(add_source_in_engine_order(sources, labels, c.engine), c.added) << c.engine;
    EXPECT_EQ(sources, c.after) << c.engine;
  }
}

}  // namespace
}  // namespace korvane
