// The window's swarm check against a tracker and a seeder on loopback: the
// row menu's 检查种子 fills 做种 and 下载, marks a row whose check has warnings,
// opens the details, lets 做种>0 filter; the library keeps the checks and a
// later 本地库 search shows them; closing the window mid-check ends at once.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>

#include "app/results/swarm_details_dialog.h"
#include "app/testing/test_support.h"
#include "app/window/main_window.h"
#include "demo/demo_sites.h"
#include "engine/engine_catalogue.h"
#include "library/result_library.h"
#include "swarm/swarm_test_support.h"
#include "torrent/row_key.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Tracked by the tracker, seeded by no one.
constexpr const char* kNobodysHash = "0123456789abcdef0123456789abcdef01234567";

// One swarm for the whole suite: libtorrent keeps a UDP tracker's connection
// id by its address for a while, so a second opentracker on 127.0.0.1 in the
// same process would be refused.
class MainWindowSwarmTest : public ::testing::Test {
 protected:
  struct Swarm {
    testing::TempFolder folder{"korvane-swarm"};
    testing::MadeTorrent film = testing::make_torrent(folder.path(), "电影 1080p",
                                                      {{"电影.mkv", 300000}, {"说明.txt", 100}}, 1);
    testing::LoopbackTracker tracker{{film.hash, kNobodysHash}};
    testing::LoopbackPeer seeder;
  };

  static void SetUpTestSuite() {
    swarm_ = new Swarm;
    swarm_->seeder.seed(swarm_->film, {swarm_->tracker.announce_url()});
    ASSERT_TRUE(swarm_->seeder.wait_until_seeding());
  }
  static void TearDownTestSuite() {
    delete swarm_;
    swarm_ = nullptr;
  }

  void SetUp() override {
    testing::test_app();
    ASSERT_TRUE(folder_.isValid());
    path_ = folder_.filePath(QStringLiteral("library.sqlite")).toStdString();
    // The rows a search found before: the seeded film (whose site printed
    // 1 GB, which its files contradict) and a torrent nobody seeds.
    std::unique_ptr<ResultLibrary> library;
    ASSERT_TRUE(ResultLibrary::open(path_, &library).ok());
    const std::string tracker = swarm_->tracker.udp_url();
    ASSERT_TRUE(library
                    ->add_rows("电影", "引擎1",
                               {{"电影 1080p 片源", "1 GB", swarm_->film.magnet({tracker})},
                                {"电影 无人做种", "700 MB",
                                 std::string(kMagnetPrefix) + kNobodysHash + "&tr=" + tracker}},
                               1000)
                    .ok());
  }

  void open_window(double timeout_seconds, long long rows_checked = 0) {
    window_.reset();
    EngineSetup setup;
    setup.library.path = path_;
    setup.swarm = testing::loopback_swarm_settings(timeout_seconds);
    setup.swarm_rows = rows_checked;
    window_ = std::make_unique<MainWindow>(testing::labelled_engines(), std::move(setup));
    window_->show();
  }

  // Searches the library for 电影; the tab's list.
  ResultListView* library_search() {
    auto* box = window_->findChild<QComboBox*>(QStringLiteral("组合框_引擎"));
    box->setCurrentIndex(box->count() - 1);
    testing::retype_keyword(window_->findChild<QLineEdit*>(QStringLiteral("编辑框_搜索内容")),
                            QStringLiteral("电影"));
    QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("按钮_开始搜索")),
                      Qt::LeftButton);
    EXPECT_TRUE(testing::wait_until([&] { return !window_->library_search_running(); }, 10s));
    ResultListView* list = window_->tabs().selected_list();
    EXPECT_TRUE(list != nullptr && list->result_model()->rowCount() == 2);
    return list;
  }

  static int row_named(const ResultListModel& model, const std::string& name) {
    for (int row = 0; row < model.rowCount(); ++row) {
      if (model.cell(row, 0) == name) return row;
    }
    return -1;
  }

  static Swarm* swarm_;
  QTemporaryDir folder_;
  std::string path_;
  std::unique_ptr<MainWindow> window_;
};

MainWindowSwarmTest::Swarm* MainWindowSwarmTest::swarm_ = nullptr;

TEST_F(MainWindowSwarmTest, CheckedRowsShowTheirSwarmAndTheLibraryKeepsIt) {
  open_window(3);
  ResultListView* list = library_search();
  ASSERT_NE(list, nullptr);
  ResultListModel& model = *list->result_model();
  EXPECT_EQ(model.check_count(), 0u);
  const auto dialogs = [&] { return window_->findChildren<SwarmDetailsDialog*>().size(); };
  // An unchecked row's double click does what it always did: nothing.
  Q_EMIT list->doubleClicked(list->filter_model()->index(0, 0));
  EXPECT_EQ(dialogs(), 0);
  EXPECT_EQ(window_->swarm_checks().open_details(), nullptr);
  list->selectAll();
  window_->swarm_checks().check_selected_rows();
  EXPECT_EQ(window_->panel_text(2).left(6), "正在检查种子");
  ASSERT_TRUE(testing::wait_until([&] { return window_->swarm_checks().checks_left() == 0; }, 20s));
  EXPECT_TRUE(window_->panel_text(2).contains("种子检查完毕：2 个中 1 个有人做种"))
      << window_->panel_text(2).toStdString();

  const int film = row_named(model, "电影 1080p 片源");
  const int nobody = row_named(model, "电影 无人做种");
  ASSERT_GE(film, 0);
  ASSERT_GE(nobody, 0);
  EXPECT_EQ(model.data(model.index(film, model.seeders_column())).toString(), "1");
  EXPECT_EQ(model.data(model.index(film, model.leechers_column())).toString(), "0");
  ASSERT_NE(model.check_of(nobody), nullptr);
  EXPECT_EQ(model.check_of(nobody)->verdict, SwarmVerdict::kNoMetadata);
  // The site's 1 GB is not the torrent's size: the name carries the mark.
  EXPECT_EQ(model.data(model.index(film, 0)).toString(), "⚠ 电影 1080p 片源");
  EXPECT_EQ(model.data(model.index(nobody, 0)).toString(), "电影 无人做种");
  EXPECT_EQ(model.cell(film, 0), "电影 1080p 片源");

  // The details, from the menu's handler and by a double click.
  list->selectRow(list->filter_model()->mapFromSource(model.index(film, 0)).row());
  SwarmDetailsDialog* details = window_->swarm_checks().open_details();
  ASSERT_NE(details, nullptr);
  EXPECT_TRUE(details->summary_text().contains("名称：电影 1080p"));
  EXPECT_TRUE(details->summary_text().contains("结论：有人做种"));
  EXPECT_TRUE(details->summary_text().contains("刚刚"));
  EXPECT_TRUE(details->summary_text().contains("⚠ 警告："));
  EXPECT_EQ(details->files()->rowCount(), 2);
  const qsizetype before = dialogs();
  Q_EMIT list->doubleClicked(list->filter_model()->mapFromSource(model.index(film, 0)));
  EXPECT_EQ(dialogs(), before + 1);

  // 做种>0 keeps the seeded row only.
  window_->tabs().filter_line_of(list)->setText(QStringLiteral("做种>0"));
  ASSERT_EQ(list->shown_row_count(), 1);
  EXPECT_EQ(list->shown_rows()[0].name, "电影 1080p 片源");

  // A later window's 本地库 search shows the checks the library kept.
  open_window(3);
  ResultListView* again = library_search();
  ASSERT_NE(again, nullptr);
  ResultListModel& kept = *again->result_model();
  ASSERT_TRUE(testing::wait_until([&] { return kept.check_count() == 2; }, 10s));
  const int film_again = row_named(kept, "电影 1080p 片源");
  EXPECT_EQ(kept.data(kept.index(film_again, kept.seeders_column())).toString(), "1");
  ASSERT_NE(kept.check_of(film_again), nullptr);
  EXPECT_EQ(kept.check_of(film_again)->files.size(), 2u);
}

// With the setting on, the first rows of a search are checked when it ends.
TEST_F(MainWindowSwarmTest, TheSettingChecksTheFirstRowsOfEverySearch) {
  open_window(1, 1);
  ResultListView* list = library_search();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(testing::wait_until(
      [&] {
        return list->result_model()->check_count() == 1 &&
               window_->swarm_checks().checks_left() == 0;
      },
      10s));
  ResultListModel& model = *list->result_model();
  EXPECT_NE(model.check_of(0), nullptr);
  EXPECT_EQ(model.check_of(1), nullptr);
  EXPECT_TRUE(window_->panel_text(2).contains("种子检查完毕：1 个中"))
      << window_->panel_text(2).toStdString();
}

// A new search cancels the checks running; closing the window mid-check
// takes it down within 2 s.
TEST_F(MainWindowSwarmTest, ANewSearchOrClosingTheWindowEndsTheChecks) {
  open_window(60);
  const auto check_nobodys_row = [&] {
    ResultListView* list = library_search();
    ASSERT_NE(list, nullptr);
    const int nobody = row_named(*list->result_model(), "电影 无人做种");
    list->selectRow(
        list->filter_model()->mapFromSource(list->result_model()->index(nobody, 0)).row());
    const size_t begun = window_->swarm_checks().checks_begun();
    window_->swarm_checks().check_selected_rows();
    // The check has begun and waits for peers.
    ASSERT_TRUE(testing::wait_until(
        [&] { return window_->swarm_checks().checks_begun() == begun + 1; }, 10s));
    ASSERT_EQ(window_->swarm_checks().checks_left(), 1);
  };
  check_nobodys_row();
  Clock::time_point start = Clock::now();
  ResultListView* next = library_search();
  ASSERT_TRUE(testing::wait_until([&] { return window_->swarm_checks().checks_left() == 0; }, 5s));
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0);
  EXPECT_EQ(window_->panel_text(2).left(7), "种子检查已取消");
  // The kept checks of the new tab's rows are read: none.
  ASSERT_TRUE(
      testing::wait_until([&] { return window_->swarm_checks().kept_checks_reading() == 0; }, 10s));
  EXPECT_EQ(next->result_model()->check_count(), 0u);

  check_nobodys_row();
  start = Clock::now();
  window_->close();
  window_.reset();
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0);
}

// A search of the sites fills 做种 and 下载 of the rows whose checks the
// library keeps, page by page as its rows are written.
TEST_F(MainWindowSwarmTest, ASearchShowsTheChecksKeptForItsRows) {
  DemoSites demo;
  ASSERT_TRUE(demo.start());
  EngineCatalogue engines = builtin_engines();
  apply_host_overrides(engines, demo.host_overrides());
  EngineSetup setup;
  setup.library.path = path_;
  window_ = std::make_unique<MainWindow>(std::move(engines), std::move(setup));
  window_->show();
  const auto search = [&] {
    auto* box = window_->findChild<QComboBox*>(QStringLiteral("组合框_引擎"));
    box->setCurrentIndex(0);
    testing::retype_keyword(window_->findChild<QLineEdit*>(QStringLiteral("编辑框_搜索内容")),
                            QStringLiteral("电影"));
    QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("按钮_开始搜索")),
                      Qt::LeftButton);
    EXPECT_TRUE(testing::wait_until([&] { return !window_->search_running(); }, 60s));
    return window_->tabs().selected_list()->result_model();
  };
  ResultListModel* first = search();
  ASSERT_GT(first->rowCount(), 50);
  EXPECT_EQ(first->check_count(), 0u);
  // Two torrents checked before, one of them on a later page.
  std::unique_ptr<ResultLibrary> library;
  ASSERT_TRUE(ResultLibrary::open(path_, &library).ok());
  for (const int row : {0, first->rowCount() - 1}) {
    SwarmResult check;
    check.hash = row_key(first->row(row)).substr(5);  // after "btih:"
    check.seeders = 7 + row;
    check.leechers = 1;
    check.checked_at = 1000;
    ASSERT_TRUE(library->add_swarm_check(check).ok());
  }
  const std::string last_key = row_key(first->row(first->rowCount() - 1));
  ResultListModel* again = search();
  ASSERT_NE(again, first);
  ASSERT_TRUE(testing::wait_until([&] { return again->check_count() == 2; }, 10s));
  const int last = again->row_of_key(last_key);
  ASSERT_GE(last, 0);
  EXPECT_EQ(again->data(again->index(last, again->seeders_column())).toString().toInt(),
            7 + first->rowCount() - 1);
  EXPECT_EQ(again->data(again->index(last, again->leechers_column())).toString(), "1");
}

}  // namespace
}  // namespace korvane
