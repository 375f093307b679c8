// The search history: order, repeats and the cap; the file it is kept in,
// missing or broken; where that file is; and the window's use of it: the
// keywords a search records, offered as the user types, surviving a restart,
// and cleared from the search box's menu.
#include "app/window/search_history.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/testing/test_support.h"
#include "app/window/main_window.h"
#include "demo/demo_sites.h"
#include "engine/engine_catalogue.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

std::string read_all(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void write_all(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class SearchHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  std::string file() const { return dir_.filePath("state/korvane/history.json").toStdString(); }

  QTemporaryDir dir_;
};

TEST_F(SearchHistoryTest, NewestFirstWithoutRepeatsOrBlanks) {
  struct Case {
    std::vector<const char*> added;
    QStringList kept;
  };
  const Case cases[] = {
      {{"a", "b", "c"}, {"c", "b", "a"}},
      {{"a", "b", "a"}, {"a", "b"}},                 // a repeat moves to the front
      {{" 电影 ", "电影", "\t电影"}, {"电影"}},      // white space around does not count
      {{"a", "", "  ", "\t"}, {"a"}},                // blanks are not kept
      {{"Ubuntu", "ubuntu"}, {"ubuntu", "Ubuntu"}},  // letter case counts
      {{"电影 2023", "电影"}, {"电影", "电影 2023"}},
  };
  for (const Case& c : cases) {
    SearchHistory history("");
    for (const char* keyword : c.added) history.add(QString::fromUtf8(keyword));
    EXPECT_EQ(history.keywords(), c.kept) << c.added.front();
  }
}

TEST_F(SearchHistoryTest, KeepsTheNewestHundred) {
  SearchHistory history(file());
  for (int i = 0; i < 130; ++i) history.add(QStringLiteral("k%1").arg(i));
  ASSERT_EQ(history.keywords().size(), 100);
  EXPECT_EQ(history.keywords().front(), "k129");
  EXPECT_EQ(history.keywords().back(), "k30");
  history.add("k30");  // a kept one again: to the front, nothing more dropped
  EXPECT_EQ(history.keywords().size(), 100);
  EXPECT_EQ(history.keywords().front(), "k30");
  EXPECT_EQ(history.keywords().back(), "k31");
  EXPECT_EQ(SearchHistory(file()).keywords(), history.keywords());

  // A longer file, as written by hand: its first hundred, newest first.
  nlohmann::json many = nlohmann::json::array();
  for (int i = 0; i < 150; ++i) many.push_back("m" + std::to_string(i));
  write_all(file(), nlohmann::json({{"keywords", many}}).dump());
  const QStringList read = SearchHistory(file()).keywords();
  ASSERT_EQ(read.size(), 100);
  EXPECT_EQ(read.front(), "m0");
  EXPECT_EQ(read.back(), "m99");
}

TEST_F(SearchHistoryTest, TheFileKeepsTheKeywordsAsJson) {
  {
    SearchHistory history(file());  // the folders do not exist yet
    EXPECT_TRUE(history.keywords().isEmpty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file())));
    history.add("电影");
    history.add("音乐 \"live\"");
  }
  const nlohmann::json json = nlohmann::json::parse(read_all(file()));
  EXPECT_EQ(json, nlohmann::json({{"keywords", {"音乐 \"live\"", "电影"}}}));
  SearchHistory again(file());
  EXPECT_EQ(again.keywords(), QStringList({"音乐 \"live\"", "电影"}));
  again.clear();
  EXPECT_EQ(nlohmann::json::parse(read_all(file())),
            nlohmann::json({{"keywords", nlohmann::json::array()}}));
  EXPECT_TRUE(SearchHistory(file()).keywords().isEmpty());
}

TEST_F(SearchHistoryTest, ABrokenFileIsAnEmptyHistoryAndTheNextSaveReplacesIt) {
  const char* const broken[] = {
      "{\"keywords\": [\"a\", ",  // cut off
      "[\"a\", \"b\"]",           // not an object
      "{\"keywords\": \"a\"}",    // not a list
      "{\"words\": [\"a\"]}",     // no keywords
      "\xff\xfe\x00\x01 binary",  // not text
      "",                         // empty
  };
  QDir().mkpath(QFileInfo(QString::fromStdString(file())).path());
  for (const char* text : broken) {
    write_all(file(), text);
    SearchHistory history(file());
    EXPECT_TRUE(history.keywords().isEmpty()) << text;
    history.add("新");
    EXPECT_EQ(nlohmann::json::parse(read_all(file()), nullptr, false),
              nlohmann::json({{"keywords", {"新"}}}))
        << text;
  }
  // Keywords that are not texts are passed over, the others kept, in order.
  write_all(file(), "{\"keywords\": [\"b\", 5, null, \"a\", \"b\", \" \"]}");
  EXPECT_EQ(SearchHistory(file()).keywords(), QStringList({"b", "a"}));
}

TEST_F(SearchHistoryTest, AFileThatCannotBeUsedStopsNothing) {
  // A folder where the file should be: nothing is read, and saving fails
  // without harm.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(file())));
  SearchHistory history(file());
  EXPECT_TRUE(history.keywords().isEmpty());
  history.add("电影");
  EXPECT_EQ(history.keywords(), QStringList({"电影"}));
  history.clear();
  EXPECT_TRUE(history.keywords().isEmpty());
}

TEST_F(SearchHistoryTest, AMissingFileIsQuietAndAnUnreadableOneIsNoted) {
  struct {
    const char* name;
    bool folder;  // a folder where the file should be
    bool noted;
  } cases[] = {{"missing", false, false}, {"a folder", true, true}};
  for (const auto& c : cases) {
    QDir(QString::fromStdString(file())).removeRecursively();
    if (c.folder) {
      ASSERT_TRUE(QDir().mkpath(QString::fromStdString(file())));
    }
    ::testing::internal::CaptureStderr();
    const SearchHistory history(file());
    const std::string noted = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(history.keywords().isEmpty()) << c.name;
    EXPECT_EQ(noted.find(file()) != std::string::npos, c.noted) << c.name << ": " << noted;
  }
}

TEST(SearchHistoryFile, FollowsXdgStateHomeElseHome) {
  const QByteArray state = qgetenv("XDG_STATE_HOME");
  const QByteArray home = qgetenv("HOME");
  struct Case {
    const char* state;  // nullptr: unset
    const char* home;
    const char* file;
  };
  const Case cases[] = {
      {"/s", "/h", "/s/korvane/history.json"},
      {nullptr, "/h", "/h/.local/state/korvane/history.json"},
      {"", "/h", "/h/.local/state/korvane/history.json"},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    c.state ? qputenv("XDG_STATE_HOME", c.state) : qunsetenv("XDG_STATE_HOME");
    c.home ? qputenv("HOME", c.home) : qunsetenv("HOME");
    EXPECT_EQ(default_history_file(), c.file) << (c.state ? c.state : "(unset)");
  }
  qputenv("XDG_STATE_HOME", state);
  qputenv("HOME", home);
}

// Windows searching the demo sites, one after another as after a restart,
// with the test program's state folder.
class WindowHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::test_app();
    ASSERT_TRUE(demo_.start());
    QFile::remove(QString::fromStdString(default_history_file()));
  }

  std::unique_ptr<MainWindow> open_window() {
    EngineCatalogue engines = builtin_engines();
    apply_host_overrides(engines, demo_.host_overrides());
    auto window = std::make_unique<MainWindow>(std::move(engines));
    window->show();
    return window;
  }

  static QLineEdit* search_box(MainWindow& window) {
    return window.findChild<QLineEdit*>(QStringLiteral("编辑框_搜索内容"));
  }

  static void search(MainWindow& window, const QString& keyword) {
    testing::retype_keyword(search_box(window), keyword);
    testing::press_enter(search_box(window));
    ASSERT_TRUE(testing::wait_until([&] { return !window.search_running(); }, 60s));
  }

  static QStringList offered(MainWindow& window) {
    QStringList texts;
    QAbstractItemModel* model = search_box(window)->completer()->completionModel();
    for (int row = 0; row < model->rowCount(); ++row) {
      texts << model->index(row, 0).data().toString();
    }
    return texts;
  }

  static QAction* clear_action(QMenu& menu) {
    for (QAction* action : menu.actions()) {
      if (action->text() == QString::fromUtf8(kClearHistoryText)) return action;
    }
    return nullptr;
  }

  DemoSites demo_;
};

TEST_F(WindowHistoryTest, KeywordsSearchedAreOfferedAgainAfterARestart) {
  {
    auto first = open_window();
    search(*first, "电影");
    search(*first, "ubuntu");
    search(*first, "电影");
    EXPECT_EQ(first->history().keywords(), QStringList({"电影", "ubuntu"}));
  }
  auto second = open_window();
  EXPECT_EQ(second->history().keywords(), QStringList({"电影", "ubuntu"}));
  QCompleter* completer = search_box(*second)->completer();
  ASSERT_NE(completer, nullptr);
  EXPECT_EQ(completer->objectName(), "自动完成_搜索历史");

  // Typing offers the keywords that hold what is typed, in any letter case.
  QTest::mouseClick(search_box(*second), Qt::LeftButton);
  testing::type_text(search_box(*second), "U");
  EXPECT_TRUE(completer->popup()->isVisible());
  EXPECT_EQ(offered(*second), QStringList({"ubuntu"}));
  testing::type_text(search_box(*second), "x");
  EXPECT_EQ(offered(*second), QStringList());
  completer->popup()->hide();
}

TEST_F(WindowHistoryTest, TheSearchBoxMenuClearsTheHistoryForGood) {
  {
    auto first = open_window();
    std::unique_ptr<QMenu> empty_menu(first->make_search_box_menu());
    ASSERT_NE(clear_action(*empty_menu), nullptr);
    EXPECT_FALSE(clear_action(*empty_menu)->isEnabled());  // nothing to clear yet

    search(*first, "电影");
    std::unique_ptr<QMenu> menu(first->make_search_box_menu());
    EXPECT_EQ(menu->objectName(), "菜单_搜索框");
    EXPECT_GT(menu->actions().size(), 2);  // the line edit's own items come first
    EXPECT_EQ(menu->actions().back(), clear_action(*menu));
    ASSERT_TRUE(clear_action(*menu)->isEnabled());
    clear_action(*menu)->trigger();
    EXPECT_TRUE(first->history().keywords().isEmpty());
    testing::retype_keyword(search_box(*first), "电");
    EXPECT_EQ(offered(*first), QStringList());
  }
  auto second = open_window();
  EXPECT_TRUE(second->history().keywords().isEmpty());
}

TEST_F(WindowHistoryTest, ABrokenFileDoesNotStopTheWindowAndIsReplaced) {
  const std::string file = default_history_file();
  QDir().mkpath(QFileInfo(QString::fromStdString(file)).path());
  write_all(file, "{{{ not json");
  auto window = open_window();
  EXPECT_TRUE(window->history().keywords().isEmpty());
  search(*window, "电影");
  EXPECT_EQ(nlohmann::json::parse(read_all(file), nullptr, false),
            nlohmann::json({{"keywords", {"电影"}}}));
}

}  // namespace
}  // namespace korvane
