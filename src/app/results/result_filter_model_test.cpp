// The filter of a result list: the rows shown as the filter line changes and
// as batches arrive, with sorting applied to the model, selections, and a
// list of many rows checked against RowFilter row by row.
#include "app/results/result_filter_model.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <cstdio>
#include <optional>

#include "app/results/result_list_view.h"
#include "app/testing/test_support.h"
#include "sort/column_sort.h"

namespace korvane {
namespace {

// The magnet link of torrent `i`: its hash is `i` in 40 hex digits.
std::string link(size_t i) {
  char hash[41];
  std::snprintf(hash, sizeof hash, "%040zx", i);
  return std::string(kMagnetPrefix) + hash;
}

// Rows named and sized as given; each row's link is link(i), i counted from
// `first`.
ResultTable rows_of(const std::vector<std::pair<std::string, std::string>>& cells, int first = 0) {
  ResultTable rows;
  for (size_t i = 0; i < cells.size(); ++i) {
    rows.push_back({cells[i].first, cells[i].second, link(first + i)});
  }
  return rows;
}

std::vector<std::string> names(const ResultTable& rows) {
  std::vector<std::string> texts;
  for (const ResultRow& row : rows) texts.push_back(row.name);
  return texts;
}

// The rows of `model` that `line` lets through, in the model's order.
ResultTable expected_rows(const ResultListModel& model, const std::string& line) {
  const RowFilter filter = RowFilter::parse(line);
  ResultTable kept;
  for (const ResultRow& row : model.rows()) {
    if (filter.matches(row)) kept.push_back(row);
  }
  return kept;
}

class ResultFilterModelTest : public ::testing::Test {
 protected:
  QApplication& app_ = testing::test_app();  // before the list
  ResultListView list_;
  ResultListModel& model_ = *list_.result_model();
  ResultFilterModel& filter_ = *list_.filter_model();
};

TEST_F(ResultFilterModelTest, TheShownRowsFollowTheLineAndTheArrivingBatches) {
  // Each step changes the line or appends a batch (or both), then shows the
  // rows listed.
  struct Step {
    std::optional<QString> line;
    ResultTable batch;
    std::vector<std::string> shown;
  };
  const Step steps[] = {
      {"ubuntu -server",
       rows_of({{"Ubuntu Desktop", "3 GB"}, {"Ubuntu Server", "900 MB"}}),
       {"Ubuntu Desktop"}},
      // Rows that fail stay hidden, rows that pass join at the end.
      {std::nullopt,
       rows_of({{"Debian", "700 MB"}, {"ＵＢＵＮＴＵ 音乐", "12 MB"}}, 2),
       {"Ubuntu Desktop", "ＵＢＵＮＴＵ 音乐"}},
      {"ubuntu", {}, {"Ubuntu Desktop", "Ubuntu Server", "ＵＢＵＮＴＵ 音乐"}},  // wider
      {"ubuntu > 1GB", {}, {"Ubuntu Desktop"}},                                  // narrower
      {"500MB-2GB",
       rows_of({{"Fedora", "2 GB"}, {"Arch", "?"}}, 4),
       {"Ubuntu Server", "Debian", "Fedora"}},
      {"nothing", {}, {}},
      {"",
       {},
       {"Ubuntu Desktop", "Ubuntu Server", "Debian", "ＵＢＵＮＴＵ 音乐", "Fedora", "Arch"}},
  };
  int index = 0;
  for (const Step& step : steps) {
    if (step.line) {
      filter_.set_filter_line(*step.line);
      EXPECT_EQ(filter_.active(), !step.line->isEmpty()) << index;
    }
    model_.append_rows(step.batch);
    EXPECT_EQ(names(list_.shown_rows()), step.shown) << "step " << index;
    EXPECT_EQ(list_.shown_row_count(), static_cast<int>(step.shown.size())) << "step " << index;
    for (int row = 0; row < list_.shown_row_count(); ++row) {
      EXPECT_EQ(filter_.data(filter_.index(row, 0)).toString().toStdString(), step.shown[row]);
    }
    ++index;
  }
  EXPECT_EQ(model_.rowCount(), 6);  // every row kept throughout
}

TEST_F(ResultFilterModelTest, ALineOfTheSameMeaningDoesNotRefilter) {
  EXPECT_TRUE(filter_.set_filter_line("abc"));
  EXPECT_FALSE(filter_.set_filter_line("  ABC "));
  EXPECT_EQ(filter_.filter_line(), "  ABC ");
  EXPECT_TRUE(filter_.set_filter_line("abc -d"));
  EXPECT_TRUE(filter_.set_filter_line(" "));
  EXPECT_FALSE(filter_.active());
}

// 做种>0 shows only rows whose check found a seeder; a check that arrives
// while the line is set shows or hides its row at once.
TEST_F(ResultFilterModelTest, SeedersConditionFollowsTheChecks) {
  model_.append_rows(rows_of({{"a", "1 GB"}, {"b", "1 GB"}, {"c", "1 GB"}}));
  auto check = [](size_t i, int seeders) {
    SwarmResult result;
    result.hash = link(i).substr(kMagnetPrefix.size());
    result.seeders = seeders;
    return result;
  };
  model_.set_check(check(0, 3));
  model_.set_check(check(1, 0));
  EXPECT_TRUE(filter_.set_filter_line("做种>0"));
  EXPECT_EQ(names(list_.shown_rows()), (std::vector<std::string>{"a"}));
  EXPECT_FALSE(filter_.set_filter_line("做种 >= 1"));  // the same meaning
  model_.set_check(check(2, 7));
  EXPECT_EQ(names(list_.shown_rows()), (std::vector<std::string>{"a", "c"}));
  model_.set_check(check(0, 0));
  EXPECT_EQ(names(list_.shown_rows()), (std::vector<std::string>{"c"}));
  EXPECT_TRUE(filter_.set_filter_line("做种>5"));
  EXPECT_EQ(names(list_.shown_rows()), (std::vector<std::string>{"c"}));
}

TEST_F(ResultFilterModelTest, ASortOrdersTheShownRowsAndKeepsTheSelectedOne) {
  model_.append_rows(rows_of({{"a", "2 GB"},
                              {"b", "100 MB"},
                              {"c", "5 GB"},
                              {"d", "1.5 GB"},
                              {"e", "3 KB"},
                              {"f", "4 GB"}}));
  filter_.set_filter_line("> 1GB");
  ASSERT_EQ(names(list_.shown_rows()), (std::vector<std::string>{"a", "c", "d", "f"}));
  list_.selectRow(1);  // "c", the second row shown
  EXPECT_EQ(list_.selected_row(), 2);

  ASSERT_TRUE(model_.apply_order(sorted_order(model_.rows(), kSizeColumn, false)));
  EXPECT_EQ(names(list_.shown_rows()), (std::vector<std::string>{"c", "f", "a", "d"}));
  EXPECT_EQ(model_.cell(list_.selected_row(), 0), "c");
  EXPECT_EQ(list_.selectionModel()->selectedRows().front().row(), 0);

  // Rows arriving after the sort come after the sorted ones, filtered alike.
  model_.append_rows(rows_of({{"g", "9 GB"}, {"h", "1 MB"}}, 6));
  EXPECT_EQ(names(list_.shown_rows()), (std::vector<std::string>{"c", "f", "a", "d", "g"}));
  filter_.set_filter_line("");
  EXPECT_EQ(names(list_.shown_rows()),
            (std::vector<std::string>{"c", "f", "a", "d", "b", "e", "g", "h"}));
  EXPECT_EQ(model_.cell(list_.selected_row(), 0), "c");
}

TEST_F(ResultFilterModelTest, ARowTheFilterHidesIsNoLongerSelected) {
  model_.append_rows(rows_of({{"keep", "1 MB"}, {"hide", "1 MB"}}));
  list_.selectRow(1);
  ASSERT_EQ(list_.selected_row(), 1);
  filter_.set_filter_line("-hide");
  EXPECT_EQ(list_.selected_row(), -1);
  list_.selectRow(0);
  filter_.set_filter_line("-hid");  // still shown: still selected
  EXPECT_EQ(list_.selected_row(), 0);
}

TEST_F(ResultFilterModelTest, RepeatsRemovedUnderAFilterLeaveTheOthersShown) {
  ResultTable rows = rows_of({{"x one", "1 MB"}, {"y two", "1 MB"}, {"x three", "1 MB"}});
  rows[2].magnet = rows[0].magnet;
  model_.append_rows(rows);
  model_.append_rows(rows_of({{"x four", "1 MB"}}, 3));
  filter_.set_filter_line("x");
  model_.remove_repeated_rows();
  EXPECT_EQ(names(list_.shown_rows()), (std::vector<std::string>{"x one", "x four"}));
}

// A list of several engines under a filter: an engine that lists a torrent
// already shown changes that row's sources cell as the view sees it; one
// that lists a hidden torrent adds no row, and the row shows its sources
// once the filter lets it through.
TEST_F(ResultFilterModelTest, SourcesReachTheRowsShownAndHiddenOnesKeepThem) {
  model_.reset({"引擎1", "引擎2"});
  model_.merge_rows(0, rows_of({{"x one", "1 MB"}, {"y two", "1 MB"}}));
  filter_.set_filter_line("x");
  QSignalSpy changed(&filter_, &QAbstractItemModel::dataChanged);
  model_.merge_rows(
      1, {{"y two", "1 MB", link(1)}, {"x one", "1 MB", link(0)}, {"x three", "1 MB", link(2)}});
  EXPECT_EQ(names(list_.shown_rows()), (std::vector<std::string>{"x one", "x three"}));
  ASSERT_EQ(filter_.columnCount(), 6);
  EXPECT_EQ(filter_.data(filter_.index(0, 3)).toString(), "引擎1、引擎2");
  EXPECT_EQ(filter_.data(filter_.index(1, 3)).toString(), "引擎2");
  ASSERT_EQ(changed.count(), 1);  // x one's; y two's is hidden
  EXPECT_EQ(changed[0][0].value<QModelIndex>(), filter_.index(0, 3));
  filter_.set_filter_line("");
  EXPECT_EQ(names(list_.shown_rows()), (std::vector<std::string>{"x one", "y two", "x three"}));
  EXPECT_EQ(filter_.data(filter_.index(1, 3)).toString(), "引擎1、引擎2");
}

// A list of a search's size: the rows arrive in pages while a filter is set,
// the filter changes, the list is sorted; the rows shown are always those
// RowFilter lets through, in the model's order.
TEST_F(ResultFilterModelTest, ManyRowsStayConsistentThroughArrivalsFiltersAndSorts) {
  const char* const words[] = {"Ubuntu", "电影", "Debian", "音乐", "ＦＵＬＬ", "server"};
  const char* const sizes[] = {"700 MB", "1.5 GB", "12 KB", "4.7GB", "?", "2 TB", "812 B"};
  constexpr int kRows = 100000;
  constexpr int kPage = 250;
  std::string line = "ubuntu -server";
  filter_.set_filter_line(QString::fromStdString(line));
  for (int first = 0; first < kRows; first += kPage) {
    ResultTable page;
    for (int i = first; i < first + kPage; ++i) {
      page.push_back(
          {std::string(words[i % 6]) + " " + words[(i / 6) % 6] + " " + std::to_string(i),
           sizes[(i / 36) % 7], "row" + std::to_string(i)});
    }
    model_.append_rows(page);
  }
  ASSERT_EQ(model_.rowCount(), kRows);
  EXPECT_EQ(list_.shown_rows(), expected_rows(model_, line));

  for (const char* next : {"full 1GB-3TB", "-电影 -音乐", "debian <1GB", ""}) {
    line = next;
    filter_.set_filter_line(QString::fromUtf8(next));
    EXPECT_EQ(list_.shown_rows(), expected_rows(model_, line)) << next;
    ASSERT_TRUE(model_.apply_order(sorted_order(model_.rows(), kNameColumn, line.size() % 2)));
    EXPECT_EQ(list_.shown_rows(), expected_rows(model_, line)) << next << " (sorted)";
  }
  EXPECT_EQ(list_.shown_row_count(), kRows);
}

}  // namespace
}  // namespace korvane
