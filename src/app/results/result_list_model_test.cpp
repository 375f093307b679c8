#include "app/results/result_list_model.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QItemSelectionModel>
#include <QSignalSpy>

#include "app/testing/test_support.h"
#include "text/size_text.h"
#include "text/text_fold.h"
#include "torrent/row_key.h"

namespace korvane {
namespace {

ResultRow row(const char* name, const char* size, const char* magnet) {
  return ResultRow{name, size, magnet};
}

// Two torrents' links, as the sites write their hashes: lower-case hex,
// upper-case hex, base 32.
const std::string kA = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
const std::string kAUpper = "magnet:?xt=urn:btih:0123456789ABCDEF0123456789ABCDEF01234567";
const std::string kABase32 = "magnet:?xt=urn:btih:AERUKZ4JVPG66AJDIVTYTK6N54ASGRLH";
const std::string kB = "magnet:?xt=urn:btih:fedcba9876543210fedcba9876543210fedcba98";
const std::string kBBase32 = "magnet:?xt=urn:btih:73OLVGDWKQZBB7W4XKMHMVBSCD7NZOUY";
const std::string kC = "magnet:?xt=urn:btih:cccccccccccccccccccccccccccccccccccccccc";
// A removed torrent's link, as a site prints it: no hash.
const std::string kRemoved = "magnet:?xt=urn:btih:";

ResultRow named(const std::string& name, const std::string& magnet) {
  return ResultRow{name, "1 GB", magnet};
}

std::vector<std::string> names_of(const ResultListModel& model) {
  std::vector<std::string> names;
  for (const ResultRow& each : model.rows()) names.push_back(each.name);
  return names;
}

std::vector<std::string> sources_of(const ResultListModel& model) {
  std::vector<std::string> texts;
  for (int i = 0; i < model.rowCount(); ++i) {
    texts.push_back(model.cell(i, ResultListModel::kSourcesColumn));
  }
  return texts;
}

// Every row's key leads to the first row that has it; "" (a row without a
// hash) leads to none.
void expect_keys_lead_to_their_rows(const ResultListModel& model) {
  EXPECT_EQ(model.row_of_key(""), -1);
  for (int i = 0; i < model.rowCount(); ++i) {
    const std::string key = row_key(model.row(i));
    if (key.empty()) continue;
    int first = 0;
    while (row_key(model.row(first)) != key) ++first;
    EXPECT_EQ(model.row_of_key(key), first) << model.cell(i, 0);
  }
}

class ResultListModelTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::test_app(); }
  ResultListModel model;
};

TEST_F(ResultListModelTest, ShowsTheThreeColumnsWithTheirTitles) {
  model.append_rows({row("名称甲", "1 GB", "magnet:?xt=urn:btih:A")});
  ASSERT_EQ(model.columnCount(), 5);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "名称");
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "大小");
  EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "磁力链接");
  EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), "做种");
  EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), "下载");
  EXPECT_EQ(model.data(model.index(0, 3)).toString(), "");  // not checked
  EXPECT_EQ(model.data(model.index(0, 0)).toString(), "名称甲");
  EXPECT_EQ(model.data(model.index(0, 1)).toString(), "1 GB");
  EXPECT_EQ(model.data(model.index(0, 2)).toString(), "magnet:?xt=urn:btih:A");
  EXPECT_EQ(model.cell(5, 0), "");
  EXPECT_EQ(model.cell(-1, 0), "");
}

// A check fills the seeders and leechers of its torrent's row, whatever form
// the row's link writes the hash in, and follows the row through sorting; a
// check with warnings marks the name shown and lists them in its tooltip,
// while the name's cell (copies, exports) stays as it is.
TEST_F(ResultListModelTest, AChecksCountsAndWarningsShowInItsRow) {
  model.reset({"引擎1", "引擎2"});
  model.append_rows({named("甲", kABase32), named("乙", kB), named("丙", kRemoved)});
  ASSERT_EQ(model.seeders_column(), 4);
  SwarmResult seeded;
  seeded.hash = "0123456789abcdef0123456789abcdef01234567";
  seeded.seeders = 12;
  seeded.leechers = 0;
  seeded.verdict = SwarmVerdict::kSeeded;
  seeded.warnings = {{SwarmWarningKind::kDoubleExtension, "文件扩展名可疑：a.mp4.exe"}};
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  model.set_check(seeded);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
  model.set_check(SwarmResult{});  // no hash: dropped
  EXPECT_EQ(model.check_count(), 1u);
  SwarmResult older = seeded;
  older.seeders = 2;
  older.checked_at = seeded.checked_at - 1;
  model.set_check(older);  // kept from before: the later check stays
  EXPECT_EQ(model.seeders(0), 12);
  EXPECT_EQ(model.data(model.index(0, 4)).toString(), "12");
  EXPECT_EQ(model.data(model.index(0, 5)).toString(), "0");
  EXPECT_EQ(model.data(model.index(1, 4)).toString(), "");
  EXPECT_EQ(model.data(model.index(2, 4)).toString(), "");
  EXPECT_EQ(model.seeders(1), -1);
  EXPECT_EQ(model.data(model.index(0, 0)).toString(), "⚠ 甲");
  EXPECT_TRUE(model.data(model.index(0, 0), Qt::ToolTipRole).toString().contains("a.mp4.exe"));
  EXPECT_EQ(model.cell(0, 0), "甲");
  EXPECT_EQ(model.rows()[0].name, "甲");
  EXPECT_EQ(model.data(model.index(1, 0)).toString(), "乙");
  EXPECT_EQ(model.filter_keys(0, true).seeders, 12);
  EXPECT_EQ(model.filter_keys(0).seeders, -1);  // not asked for

  ASSERT_TRUE(model.apply_order({2, 1, 0}));
  EXPECT_EQ(model.seeders(2), 12);
  ASSERT_NE(model.check_of(2), nullptr);
  EXPECT_EQ(model.check_of(2)->warnings, seeded.warnings);
  model.reset();
  EXPECT_EQ(model.check_count(), 0u);
}

// A name whose bidirectional controls would show its characters in another
// order ("exe.jpg" for a program) is shown in its true order; the row keeps
// the name as the site wrote it.
TEST_F(ResultListModelTest, ShowsANameWithBidiControlsInItsTrueOrder) {
  const std::string name = "bidi \u202Egpj.exe \u2067x\u2069";
  model.append_rows({named(name, kA), named("电影 – 1080p", kB)});
  EXPECT_EQ(model.data(model.index(0, 0)).toString().toStdString(),
            "bidi \uFFFDgpj.exe \uFFFDx\uFFFD");
  EXPECT_EQ(model.data(model.index(0, 0), Qt::ToolTipRole).toString().toStdString(),
            "bidi \uFFFDgpj.exe \uFFFDx\uFFFD");
  EXPECT_EQ(model.data(model.index(1, 0)).toString().toStdString(), "电影 – 1080p");
  EXPECT_EQ(model.row(0).name, name);
}

TEST_F(ResultListModelTest, AppendsEachBatchInOneInsertion) {
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  model.append_rows({row("a", "1", "x"), row("b", "2", "y")});
  model.append_rows({});
  model.append_rows({row("c", "3", "z")});
  ASSERT_EQ(inserted.count(), 2);
  EXPECT_EQ(inserted[0][1].toInt(), 0);
  EXPECT_EQ(inserted[0][2].toInt(), 1);
  EXPECT_EQ(inserted[1][1].toInt(), 2);
  EXPECT_EQ(inserted[1][2].toInt(), 2);
  EXPECT_EQ(model.rowCount(), 3);
}

// A repeat is a row of the same info-hash, in any of its forms, with or
// without parameters after it; a row without a well-formed hash repeats no
// other, not even one of the same link.
TEST_F(ResultListModelTest, RemovesRepeatedRowsByInfoHashKeepingTheFirst) {
  model.append_rows({row("1", "", "a"), row("2", "", "b"), row("3", "", "a"), named("4", kRemoved),
                     named("5", kRemoved)});
  model.append_rows({named("7", kA), named("8", kAUpper), named("9", kB), named("10", kABase32),
                     named("11", kBBase32), named("12", kA + "&dn=x&tr=http://t/")});
  const uint64_t before = model.revision();
  model.remove_repeated_rows();
  EXPECT_EQ(names_of(model), (std::vector<std::string>{"1", "2", "3", "4", "5", "7", "9"}));
  EXPECT_GT(model.revision(), before);
  expect_keys_lead_to_their_rows(model);
}

// A list of several engines: each batch of one engine's rows adds the rows
// of new torrents in one insertion, and names its engine among the sources
// (in engine order) of the torrents listed already, changing only their
// sources cells.
TEST_F(ResultListModelTest, MergesTheEnginesRowsByInfoHashWithTheirSources) {
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  model.reset({"引擎1", "引擎2", "引擎3"});
  EXPECT_EQ(reset.count(), 1);
  ASSERT_EQ(model.columnCount(), 6);
  EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), "来源");
  EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), "做种");
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  struct Step {
    size_t source;
    ResultTable batch;
    size_t appended;
    std::vector<int> changed_rows;
    std::vector<std::string> sources;  // of every row after the step
  };
  const Step steps[] = {
      {2, {named("甲", kABase32), named("乙", kB)}, 2, {}, {"引擎3", "引擎3"}},
      // A repeat within the batch and one of a row listed already add
      // nothing; rows without a hash are rows of their own.
      {2,
       {named("丙", kRemoved), named("丙", kRemoved), named("甲", kABase32), named("甲", kA)},
       2,
       {},
       {"引擎3", "引擎3", "引擎3", "引擎3"}},
      {0,
       {named("甲 1", kA), named("丁", "magnet:?y"), named("丙", kRemoved)},
       2,
       {0},
       {"引擎1、引擎3", "引擎3", "引擎3", "引擎3", "引擎1", "引擎1"}},
      {1,
       {named("乙 2", kBBase32), named("甲 2", kAUpper)},
       0,
       {1, 0},
       {"引擎1、引擎2、引擎3", "引擎2、引擎3", "引擎3", "引擎3", "引擎1", "引擎1"}},
  };
  for (const Step& step : steps) {
    inserted.clear();
    changed.clear();
    EXPECT_EQ(model.merge_rows(step.source, step.batch), step.appended) << step.batch[0].name;
    EXPECT_EQ(inserted.count(), step.appended > 0 ? 1 : 0) << step.batch[0].name;
    std::vector<int> changed_rows;
    for (const QList<QVariant>& signal : changed) {
      const auto first = signal[0].value<QModelIndex>();
      const auto last = signal[1].value<QModelIndex>();
      EXPECT_EQ(first, last);
      EXPECT_EQ(first.column(), ResultListModel::kSourcesColumn);
      changed_rows.push_back(first.row());
    }
    EXPECT_EQ(changed_rows, step.changed_rows) << step.batch[0].name;
    EXPECT_EQ(sources_of(model), step.sources) << step.batch[0].name;
  }
  // The texts are those of the engine that gave the row first.
  EXPECT_EQ(names_of(model), (std::vector<std::string>{"甲", "乙", "丙", "丙", "丁", "丙"}));
  EXPECT_EQ(model.rows()[0].magnet, kABase32);
  EXPECT_EQ(model.data(model.index(0, 3)).toString(), "引擎1、引擎2、引擎3");
  expect_keys_lead_to_their_rows(model);

  // Emptied as a list of three columns: no sources, nothing merged.
  model.reset();
  EXPECT_EQ(model.columnCount(), 5);
  EXPECT_FALSE(model.lists_sources());
  EXPECT_EQ(model.merge_rows(0, {named("甲", kA)}), 0u);
  model.append_rows({named("甲", kA)});
  EXPECT_EQ(model.cell(0, ResultListModel::kSourcesColumn), "");
  EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), "做种");  // no 来源
}

// Rows without a hash (a site's removed torrents) stay apart: from each
// other, across engines, through the removal of repeats, and none is ever
// new, whatever keys are marked.
TEST_F(ResultListModelTest, RowsWithoutAHashAreEachARowOfTheirOwn) {
  model.reset({"引擎1", "引擎4"});
  model.mark_new({"", row_key(named("", kA))});
  EXPECT_EQ(model.merge_rows(1, {named("甲", kRemoved), named("甲", kRemoved),
                                 named("乙", kRemoved + "&dn=x"), named("丙", kA)}),
            4u);
  EXPECT_EQ(model.merge_rows(0, {named("甲", kRemoved), named("丙", kA)}), 1u);
  model.remove_repeated_rows();
  EXPECT_EQ(names_of(model), (std::vector<std::string>{"甲", "甲", "乙", "丙", "甲"}));
  EXPECT_EQ(sources_of(model),
            (std::vector<std::string>{"引擎4", "引擎4", "引擎4", "引擎1、引擎4", "引擎1"}));
  for (int i = 0; i < model.rowCount(); ++i) EXPECT_EQ(model.is_new(i), i == 3) << i;
  EXPECT_EQ(model.new_row_count(), 1);
  expect_keys_lead_to_their_rows(model);
  ASSERT_TRUE(model.apply_order({4, 3, 2, 1, 0}));
  model.remove_repeated_rows();
  EXPECT_EQ(model.rowCount(), 5);
  EXPECT_EQ(model.rows()[0].magnet, kRemoved);
}

// A torrent that another engine lists too gains the trackers of that
// engine's link which its own lacks, in the order that link has them; its
// name and other texts, its sources and its mark stay. So does a torrent
// listed twice in one batch.
TEST_F(ResultListModelTest, AMergedRowsLinkGainsTheTrackersOfTheOtherEngines) {
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  // The cells reported changed but the sources cells.
  auto changed_cells = [&] {
    std::vector<std::pair<int, int>> cells;
    for (const QList<QVariant>& signal : changed) {
      const auto first = signal[0].value<QModelIndex>();
      EXPECT_EQ(signal[1].value<QModelIndex>(), first);
      if (first.column() != ResultListModel::kSourcesColumn) {
        cells.emplace_back(first.row(), first.column());
      }
    }
    changed.clear();
    return cells;
  };
  const std::string t1 = "udp%3A%2F%2Ft1.invalid%3A6969";
  const std::string t2 = "http://t2.invalid/announce";
  const std::string t3 = "https%3A%2F%2Ft3.invalid%2Fannounce";
  ResultRow came = named("甲", kA);
  came.sources = {"旧引擎"};  // sources as texts, as the library gives them
  model.reset({"引擎1", "引擎2", "引擎4"});
  model.mark_new({row_key(came)});
  model.append_rows({came});
  model.merge_rows(0, {named("乙", kB)});
  changed.clear();

  EXPECT_EQ(model.merge_rows(2, {named("甲 4", kAUpper + "&dn=%E7%94%B2&tr=" + t1 + "&tr=" + t2),
                                 named("乙 4", kBBase32 + "&tr=" + t2)}),
            0u);
  EXPECT_EQ(model.row(0).magnet, kA + "&tr=" + t1 + "&tr=" + t2);
  EXPECT_EQ(model.row(1).magnet, kB + "&tr=" + t2);
  EXPECT_EQ(changed_cells(), (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}}));
  // Trackers it has already add nothing.
  EXPECT_EQ(model.merge_rows(1, {named("甲 2", kA + "&tr=" + t2 + "&tr=" + t3 + "&tr=" + t1)}), 0u);
  EXPECT_EQ(model.row(0).magnet, kA + "&tr=" + t1 + "&tr=" + t2 + "&tr=" + t3);
  EXPECT_EQ(model.merge_rows(0, {named("甲 1", kA)}), 0u);
  EXPECT_EQ(changed_cells(), (std::vector<std::pair<int, int>>{{0, 2}}));
  EXPECT_EQ(model.cell(0, ResultListModel::kMagnetColumn), model.row(0).magnet);
  EXPECT_EQ(model.row(0).name, "甲");
  EXPECT_EQ(sources_text(model.row(0)), "引擎1、引擎2、引擎4、旧引擎");
  EXPECT_EQ(sources_text(model.row(1)), "引擎1、引擎4");
  EXPECT_TRUE(model.is_new(0));
  EXPECT_FALSE(model.is_new(1));
  expect_keys_lead_to_their_rows(model);

  EXPECT_EQ(model.merge_rows(2, {named("丙", kC + "&dn=c&tr=" + t1), named("丁", kRemoved),
                                 named("丙 again", kC + "&tr=" + t3 + "&tr=" + t1)}),
            2u);
  EXPECT_EQ(model.row(2).magnet, kC + "&dn=c&tr=" + t1 + "&tr=" + t3);
  EXPECT_EQ(model.row(2).name, "丙");
  EXPECT_EQ(sources_text(model.row(2)), "引擎4");
  EXPECT_EQ(model.row(3).magnet, kRemoved);
}

// Rows that came with their sources (as the local library gives them, with
// engines that may be gone) take the engines of a merge among them, in
// engine order; so do the rows of a list of more engines than a row holds
// as bits.
TEST_F(ResultListModelTest, MergesIntoRowsThatCameWithTheirSources) {
  std::vector<std::string> many;
  for (int i = 1; i <= 40; ++i) many.push_back("引擎" + std::to_string(i));
  struct Case {
    std::vector<std::string> labels;
    std::vector<std::string> came_with;  // empty: the row comes by a merge of engine `first`
    size_t first;
    std::vector<size_t> merged;
    std::string sources;
  };
  const Case cases[] = {
      {{"引擎1", "引擎2", "引擎3"}, {"引擎2"}, 0, {0, 2, 0}, "引擎1、引擎2、引擎3"},
      {{"引擎1", "引擎2", "引擎3"}, {"旧引擎"}, 0, {1}, "引擎2、旧引擎"},
      {{"引擎1", "引擎2", "引擎3"}, {"引擎3", "引擎1"}, 0, {1}, "引擎2、引擎3、引擎1"},
      {many, {}, 35, {2, 39, 35}, "引擎3、引擎36、引擎40"},
      {many, {}, 3, {33}, "引擎4、引擎34"},
      {many, {}, 3, {20, 15}, "引擎4、引擎16、引擎21"},
  };
  for (const Case& c : cases) {
    model.reset(c.labels);
    if (c.came_with.empty()) {
      model.merge_rows(c.first, {named("甲", kA)});
    } else {
      ResultRow came = named("甲", kA);
      came.sources = c.came_with;
      model.append_rows({came});
    }
    model.append_rows({named("乙", kB)});
    for (size_t source : c.merged) EXPECT_EQ(model.merge_rows(source, {named("甲", kAUpper)}), 0u);
    EXPECT_EQ(model.cell(0, ResultListModel::kSourcesColumn), c.sources) << c.sources;
    EXPECT_EQ(sources_text(model.row(0)), c.sources);
    EXPECT_EQ(model.row(0).magnet, kA);  // the texts of the row as it came
    expect_keys_lead_to_their_rows(model);
  }
}

// A key marked new marks every row of it, before and after its rows arrive,
// through sorting and the removal of repeats.
TEST_F(ResultListModelTest, NewMarksStayWithTheirKeys) {
  auto new_rows = [&] {
    std::vector<std::string> names;
    for (int i = 0; i < model.rowCount(); ++i) {
      if (model.is_new(i)) names.push_back(model.cell(i, 0));
    }
    return names;
  };
  model.mark_new({row_key(named("", kC))});
  model.append_rows({named("a", kA), named("b", kB), named("a2", kAUpper)});
  EXPECT_TRUE(new_rows().empty());
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  model.mark_new({row_key(named("", kABase32))});
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(new_rows(), (std::vector<std::string>{"a", "a2"}));
  model.append_rows({named("c", kC)});
  EXPECT_EQ(new_rows(), (std::vector<std::string>{"a", "a2", "c"}));
  EXPECT_TRUE(model.data(model.index(3, 1), Qt::FontRole).value<QFont>().bold());
  EXPECT_FALSE(model.data(model.index(1, 1), Qt::FontRole).isValid());
  ASSERT_TRUE(model.apply_order({2, 3, 1, 0}));
  EXPECT_EQ(new_rows(), (std::vector<std::string>{"a2", "c", "a"}));
  model.remove_repeated_rows();
  EXPECT_EQ(new_rows(), (std::vector<std::string>{"a2", "c"}));
  EXPECT_EQ(model.new_row_count(), 2);
  model.reset();
  model.append_rows({named("a", kA)});
  EXPECT_TRUE(new_rows().empty());
  EXPECT_EQ(model.new_row_count(), 0);
}

// The rows of a torrent found after a sort, or after the repeats went, join
// the right row.
TEST_F(ResultListModelTest, EachKeyFollowsItsRowThroughOrderAndRepeats) {
  model.reset({"引擎1", "引擎2"});
  model.merge_rows(0, {named("a", kA), named("b", kB), named("c", kC), named("d", kRemoved)});
  ASSERT_TRUE(model.apply_order({2, 3, 0, 1}));
  expect_keys_lead_to_their_rows(model);
  EXPECT_EQ(model.merge_rows(1, {named("b", kBBase32), named("c", kC), named("d", kRemoved)}), 1u);
  EXPECT_EQ(names_of(model), (std::vector<std::string>{"c", "d", "a", "b", "d"}));
  EXPECT_EQ(sources_of(model),
            (std::vector<std::string>{"引擎1、引擎2", "引擎1", "引擎1", "引擎1、引擎2", "引擎2"}));

  model.reset();
  model.append_rows({named("a", kA), named("b", kB), named("a2", kABase32), named("b2", kBBase32)});
  ASSERT_TRUE(model.apply_order({3, 2, 1, 0}));  // b2 a2 b a
  expect_keys_lead_to_their_rows(model);
  model.remove_repeated_rows();
  EXPECT_EQ(names_of(model), (std::vector<std::string>{"b2", "a2"}));
  expect_keys_lead_to_their_rows(model);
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
  EXPECT_EQ(selection.selectedRows().front().row(), 1);  // "b" is selected still
}

TEST_F(ResultListModelTest, RefusesAnOrderThatIsNoPermutationOfTheRows) {
  model.append_rows({row("a", "", "0"), row("b", "", "1")});
  const uint64_t before = model.revision();
  EXPECT_FALSE(model.apply_order({0}));        // rows arrived since
  EXPECT_FALSE(model.apply_order({0, 0}));     // a row twice
  EXPECT_FALSE(model.apply_order({0, 2}));     // no such row
  EXPECT_FALSE(model.apply_order({1, 0, 2}));  // one row too many
  EXPECT_EQ(model.revision(), before);
  EXPECT_EQ(model.cell(0, 0), "a");
}

TEST_F(ResultListModelTest, EachRowsFilterKeysMoveWithItThroughOrderAndRepeats) {
  model.append_rows({named("Ｂeta", kB), row("alpha", "?", kA.c_str())});
  model.append_rows({row("ＧＡＭＭＡ 音乐", "700mb", kBBase32.c_str()), named("Delta", kRemoved)});
  ASSERT_TRUE(model.apply_order({3, 2, 1, 0}));
  model.remove_repeated_rows();  // drops "Ｂeta", now last
  ASSERT_EQ(model.rowCount(), 3);
  for (int i = 0; i < model.rowCount(); ++i) {
    const ResultRow kept = model.row(i);
    EXPECT_EQ(model.filter_keys(i).folded_name, fold_for_matching(kept.name)) << kept.name;
    EXPECT_EQ(model.filter_keys(i).size_bytes, size_in_bytes(kept.size)) << kept.name;
  }
  model.clear();
  model.append_rows({row("Epsilon", "1 KB", "e")});
  EXPECT_EQ(model.filter_keys(0).folded_name, "epsilon");
  EXPECT_EQ(model.filter_keys(0).size_bytes, 1024.0);
}

}  // namespace
}  // namespace korvane
