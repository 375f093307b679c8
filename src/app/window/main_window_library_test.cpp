// The window and the local library: its searches fill it, a repeated search
// marks what is new, the engine box's 本地库 searches it, and a library that
// cannot be used is said once without stopping the searches of the sites.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

#include "app/testing/test_support.h"
#include "app/window/main_window.h"
#include "demo/demo_sites.h"
#include "engine/engine_catalogue.h"
#include "library/result_library.h"
#include "torrent/row_key.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

class MainWindowLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::test_app();
    ASSERT_TRUE(folder_.isValid());
    path_ = folder_.filePath(QStringLiteral("library.sqlite")).toStdString();
  }

  // A window whose engines search `demo`, keeping its library at path_.
  void open_window(const DemoSites& demo) {
    window_.reset();
    EngineCatalogue engines = builtin_engines();
    apply_host_overrides(engines, demo.host_overrides());
    EngineSetup setup;
    setup.library.path = path_;
    window_ = std::make_unique<MainWindow>(std::move(engines), std::move(setup));
    window_->show();
  }

  template <typename T>
  T* find(const char* name) {
    return window_->findChild<T*>(QString::fromUtf8(name));
  }
  QComboBox* engine_box() { return find<QComboBox>("组合框_引擎"); }

  // Searches `keyword` with the engine box's entry `index` to the end.
  void search(const QString& keyword, int index) {
    engine_box()->setCurrentIndex(index);
    QLineEdit* box = find<QLineEdit>("编辑框_搜索内容");
    testing::retype_keyword(box, keyword);
    QTest::mouseClick(find<QPushButton>("按钮_开始搜索"), Qt::LeftButton);
    ASSERT_TRUE(testing::wait_until(
        [&] { return !window_->search_running() && !window_->library_search_running(); }, 60s));
  }
  int library_entry() { return engine_box()->count() - 1; }

  QString status() {
    window_->result_count_tick();
    return window_->panel_text(2);
  }

  // Whether the library file has a search of `keyword` recorded.
  bool searched_before(std::string_view keyword) const {
    std::unique_ptr<ResultLibrary> library;
    bool searched = false;
    return ResultLibrary::open(path_, &library).ok() &&
           library->searched_before(keyword, &searched).ok() && searched;
  }

  static std::set<std::string> keys(const ResultListModel& model) {
    std::set<std::string> seen;
    for (const ResultRow& row : model.rows()) seen.insert(row_key(row));
    return seen;
  }

  QTemporaryDir folder_;
  std::string path_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowLibraryTest, ARepeatedSearchMarksOnlyWhatIsNew) {
  DemoSites before;
  ASSERT_TRUE(before.start());  // 137 hits
  open_window(before);
  EXPECT_EQ(engine_box()->itemText(library_entry()), "本地库");
  search("电影", 0);
  ResultListView* first = window_->tabs().selected_list();
  ASSERT_NE(first, nullptr);
  const std::set<std::string> old_keys = keys(*first->result_model());
  ASSERT_FALSE(old_keys.empty());
  // A first search has nothing to compare with: once the library has the
  // search's end, written after every page of it, and the pages' answers
  // (sent before) are handled, no row is new.
  ASSERT_TRUE(testing::wait_until([&] { return searched_before("电影"); }, 10s));
  pump_delay(0);
  EXPECT_EQ(first->result_model()->new_row_count(), 0);
  EXPECT_FALSE(status().contains("新结果"));

  DemoOptions more;
  more.hits = {150, 95, 64, 83};  // engine 1: the same rows and 13 more
  DemoSites after;
  ASSERT_TRUE(after.start(more));
  open_window(after);
  search("电影", 0);
  ResultListModel* model = window_->tabs().selected_list()->result_model();
  const std::set<std::string> now = keys(*model);
  ASSERT_TRUE(std::includes(now.begin(), now.end(), old_keys.begin(), old_keys.end()));
  const size_t added = now.size() - old_keys.size();
  ASSERT_GT(added, 0u);
  ASSERT_TRUE(
      testing::wait_until([&] { return model->new_row_count() == static_cast<int>(added); }, 10s));
  for (int row = 0; row < model->rowCount(); ++row) {
    const bool fresh = !old_keys.contains(row_key(model->row(row)));
    EXPECT_EQ(model->is_new(row), fresh) << row;
    EXPECT_EQ(model->data(model->index(row, 0), Qt::FontRole).value<QFont>().bold(), fresh);
  }
  EXPECT_TRUE(status().contains(QStringLiteral("%1 条新结果").arg(added)))
      << status().toStdString();
}

TEST_F(MainWindowLibraryTest, TheLibraryEntrySearchesWhatWasFound) {
  DemoSites demo;
  ASSERT_TRUE(demo.start());
  open_window(demo);
  search("电影", 0);
  const std::set<std::string> found = keys(*window_->tabs().selected_list()->result_model());

  QTabWidget* tabs = find<QTabWidget>("高级选择夹1");
  const int tab_count = tabs->count();
  search("电影", library_entry());
  ASSERT_EQ(tabs->count(), tab_count + 1);
  ResultListModel* model = window_->tabs().selected_list()->result_model();
  EXPECT_EQ(keys(*model), found);
  EXPECT_TRUE(model->lists_sources());
  EXPECT_EQ(model->cell(0, ResultListModel::kSourcesColumn), "引擎1");

  testing::MessageBoxCatcher boxes;
  search("没有这个词", library_entry());
  ASSERT_TRUE(testing::wait_until([&] { return !boxes.texts.isEmpty(); }));
  EXPECT_EQ(boxes.texts[0], "本地库中没有找到相关的结果");
  EXPECT_EQ(tabs->count(), tab_count + 1);  // the empty tab went again
}

// Searches of one keyword on one engine, on every engine and in the library
// are told apart by their tabs' titles; every tab's tooltip names what it
// holds, the welcome tab's too, and a site search's adds its engines' table.
TEST_F(MainWindowLibraryTest, EachTabsTitleAndTooltipNameWhatWasSearched) {
  DemoSites demo;
  ASSERT_TRUE(demo.start());
  open_window(demo);
  QTabWidget* tabs = find<QTabWidget>("高级选择夹1");
  EXPECT_FALSE(tabs->tabToolTip(0).isEmpty());
  struct Case {
    int entry;
    const char* title;
    const char* engine;  // named in the tooltip's first line
    const char* table;   // a line of the engines' table, if any
  };
  const Case cases[] = {
      {0, "电影 · 引擎1  ", "引擎1", "引擎1可用14/14"},
      {4, "电影 · 全部引擎  ", "全部引擎", "引擎4可用9/9"},
      {library_entry(), "电影 · 本地库  ", "本地库", nullptr},
  };
  for (const Case& c : cases) search("电影", c.entry);
  ASSERT_EQ(tabs->count(), 4);
  for (int tab = 1; tab <= 3; ++tab) {
    const Case& c = cases[tab - 1];
    EXPECT_EQ(tabs->tabText(tab), c.title);
    QTextDocument tooltip;
    tooltip.setHtml(tabs->tabToolTip(tab));
    const QString text = tooltip.toPlainText().remove(u'\n');  // the table's cells run together
    EXPECT_TRUE(text.startsWith(QStringLiteral("电影 · ") + c.engine)) << text.toStdString();
    if (c.table != nullptr) {
      EXPECT_TRUE(text.contains(c.table)) << c.table << "\n" << text.toStdString();
    }
  }
}

TEST_F(MainWindowLibraryTest, AnUnusableLibraryIsSaidOnceAndSearchesGoOn) {
  std::ofstream(path_, std::ios::binary) << std::string(4096, 'x');
  DemoSites demo;
  ASSERT_TRUE(demo.start());
  testing::MessageBoxCatcher boxes;
  open_window(demo);
  ASSERT_TRUE(testing::wait_until([&] { return !boxes.texts.isEmpty(); }));
  EXPECT_TRUE(boxes.texts[0].contains("已损坏")) << boxes.texts[0].toStdString();
  EXPECT_TRUE(boxes.texts[0].contains("搜索结果不会存入本地库")) << boxes.texts[0].toStdString();
  search("电影", 0);
  EXPECT_GT(window_->tabs().selected_list()->result_model()->rowCount(), 0);
  EXPECT_EQ(boxes.texts.size(), 1);
  std::ifstream in(path_, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(4096, 'x'));
}

}  // namespace
}  // namespace korvane
