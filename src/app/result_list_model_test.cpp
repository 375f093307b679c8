/*
 * Tests the result model through its public calls: titles and cell text, one insertion signal per
 * batch, removal of repeated links, reordering under a live selection, refusal of bad orders, and
 * filter keys staying with their rows through reorder, removal and clear. Each test gets a fresh
 * model after testing::test_app() runs.
 */
#include "app/result_list_model.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QSignalSpy>

#include "app/test_support.h"
#include "text/size_text.h"
#include "text/text_fold.h"

namespace korvane {
namespace {

ResultRow row(const char* name, const char* size, const char* magnet) {
  return ResultRow{name, size, magnet};
}

class ResultListModelTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::test_app(); }
  ResultListModel model;
};

TEST_F(ResultListModelTest, ShowsTheThreeColumnsWithTheirTitles) {
  model.append_rows({row("名称甲", "1 GB", "magnet:?xt=urn:btih:A")});
  ASSERT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "名称");
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "大小");
  EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "磁力链接");
  EXPECT_EQ(model.data(model.index(0, 0)).toString(), "名称甲");
  EXPECT_EQ(model.data(model.index(0, 1)).toString(), "1 GB");
  EXPECT_EQ(model.data(model.index(0, 2)).toString(), "magnet:?xt=urn:btih:A");
  // Rows past the end and below zero both give empty text.
  EXPECT_EQ(model.cell(5, 0), "");
  EXPECT_EQ(model.cell(-1, 0), "");
}

TEST_F(ResultListModelTest, AppendsEachBatchInOneInsertion) {
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  model.append_rows({row("a", "1", "x"), row("b", "2", "y")});
  // The empty batch sends no signal, so three calls make two insertions; arguments 1 and 2 are the
  // first and last rows inserted.
  model.append_rows({});
  model.append_rows({row("c", "3", "z")});
  ASSERT_EQ(inserted.count(), 2);
  EXPECT_EQ(inserted[0][1].toInt(), 0);
  EXPECT_EQ(inserted[0][2].toInt(), 1);
  EXPECT_EQ(inserted[1][1].toInt(), 2);
  EXPECT_EQ(inserted[1][2].toInt(), 2);
  EXPECT_EQ(model.rowCount(), 3);
}

TEST_F(ResultListModelTest, RemovesRepeatedLinksKeepingTheFirst) {
  // Links a,b,a,c,b,B: rows "3" and "5" repeat earlier links, while B differs from b by case and
  // stays, leaving names 1, 2, 4 and 6.
  model.append_rows({row("1", "", "a"), row("2", "", "b"), row("3", "", "a"), row("4", "", "c"),
                     row("5", "", "b"), row("6", "", "B")});
  const uint64_t before = model.revision();
  model.remove_duplicates(ResultListModel::kMagnetColumn);
  ASSERT_EQ(model.rowCount(), 4);
  EXPECT_EQ(model.cell(0, 0), "1");
  EXPECT_EQ(model.cell(1, 0), "2");
  EXPECT_EQ(model.cell(2, 0), "4");
  EXPECT_EQ(model.cell(3, 0), "6");
  // Removing rows must make older snapshots stale.
  EXPECT_GT(model.revision(), before);
}

TEST_F(ResultListModelTest, AppliesAnOrderAndTheSelectionFollowsItsRow) {
  model.append_rows({row("b", "", "0"), row("a", "", "1"), row("c", "", "2")});
  QItemSelectionModel selection(&model);
  selection.select(model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  ASSERT_TRUE(model.apply_order({1, 0, 2}));
  EXPECT_EQ(model.cell(0, 0), "a");
  EXPECT_EQ(model.cell(1, 0), "b");
  EXPECT_EQ(model.cell(2, 0), "c");
  ASSERT_EQ(selection.selectedRows().size(), 1);
  // Row "b" stood at place 0; order {1,0,2} moves it to place 1, and the selection moves with it.
  EXPECT_EQ(selection.selectedRows().front().row(), 1);  // "b" is selected still
}

TEST_F(ResultListModelTest, RefusesAnOrderThatIsNoPermutationOfTheRows) {
  model.append_rows({row("a", "", "0"), row("b", "", "1")});
  const uint64_t before = model.revision();
  EXPECT_FALSE(model.apply_order({0}));        // rows arrived since
  EXPECT_FALSE(model.apply_order({0, 0}));     // a row twice
  EXPECT_FALSE(model.apply_order({0, 2}));     // no such row
  EXPECT_FALSE(model.apply_order({1, 0, 2}));  // one row too many
  // Refused orders leave both the revision and the rows untouched.
  EXPECT_EQ(model.revision(), before);
  EXPECT_EQ(model.cell(0, 0), "a");
}

TEST_F(ResultListModelTest, EachRowsFilterKeysMoveWithItThroughOrderAndRepeats) {
  // Full-width letters, mixed case and sizes in several spellings, "?" among them, give keys that
  // differ from the raw text; the second batch repeats link b.
  model.append_rows({row("Ｂeta", "1.5 GB", "b"), row("alpha", "?", "a")});
  model.append_rows({row("ＧＡＭＭＡ 音乐", "700mb", "b"), row("Delta", "12 KB", "d")});
  // The reversed order puts the later "ＧＡＭＭＡ 音乐" row first, so it keeps link b.
  ASSERT_TRUE(model.apply_order({3, 2, 1, 0}));
  model.remove_duplicates(ResultListModel::kMagnetColumn);  // drops "Ｂeta", now last
  ASSERT_EQ(model.rowCount(), 3);
  for (int i = 0; i < model.rowCount(); ++i) {
    const ResultRow& kept = model.rows()[static_cast<size_t>(i)];
    EXPECT_EQ(model.filter_keys(i).folded_name, fold_for_matching(kept.name)) << kept.name;
    EXPECT_EQ(model.filter_keys(i).size_bytes, size_in_bytes(kept.size)) << kept.name;
  }
  // After clear, the new row's keys are computed afresh: "Epsilon" folds to "epsilon" and "1 KB"
  // reads as 1024 bytes.
  model.clear();
  model.append_rows({row("Epsilon", "1 KB", "e")});
  EXPECT_EQ(model.filter_keys(0).folded_name, "epsilon");
  EXPECT_EQ(model.filter_keys(0).size_bytes, 1024.0);
}

}  // namespace
}  // namespace korvane
