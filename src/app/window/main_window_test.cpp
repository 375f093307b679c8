// The main window without a search: controls, creation steps, tabs, list
// commands, the status tick, the tray handler and closing; the engines it is
// given (a user's definition file, the load problems, a site not set up).
#include "app/window/main_window.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <fstream>
#include <sstream>

#include "app/base/enciphered_text.h"
#include "app/settings/engine_settings_dialog.h"
#include "app/testing/test_support.h"
#include "engine/engine_catalogue.h"
#include "torrent/magnet_link.h"

namespace korvane {
namespace {

ResultTable some_rows(int n) {
  ResultTable rows;
  for (int i = 0; i < n; ++i) {
    rows.push_back({"名称" + std::to_string(i), std::to_string(i + 1) + " MB",
                    "magnet:?xt=urn:btih:" + std::string(39, 'a') + std::to_string(i % 10)});
  }
  return rows;
}

QString deciphered(const EncipheredText& text) { return QString::fromStdString(decipher(text)); }

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() : app_(testing::test_app()), window_(testing::labelled_engines()) {
    window_.show();
    QApplication::processEvents();
  }

  template <typename T>
  T* find(const char* name) {
    return window_.findChild<T*>(QString::fromUtf8(name));
  }

  QTabWidget* tab_control() { return find<QTabWidget>("高级选择夹1"); }
  QLineEdit* search_box() { return find<QLineEdit>("编辑框_搜索内容"); }
  QPushButton* start_button() { return find<QPushButton>("按钮_开始搜索"); }
  QPushButton* stop_button() { return find<QPushButton>("按钮_停止搜索"); }
  QToolButton* delete_button() { return find<QToolButton>("图形按钮_删除子夹"); }
  QMenu* menu(const char* name) { return find<QMenu>(name); }

  // A search tab holding `rows`, selected.
  ResultListView* tab_with_rows(const QString& keyword, const ResultTable& rows) {
    ResultListView* list = window_.tabs().add_search_tab(keyword, "引擎1");
    list->result_model()->append_rows(rows);
    return list;
  }

  static QStringList action_texts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) texts << action->text();
    return texts;
  }
  static QAction* action(QMenu* menu, const char* text) {
    for (QAction* action : menu->actions()) {
      if (action->text() == QString::fromUtf8(text)) return action;
    }
    return nullptr;
  }

  QApplication& app_;
  MainWindow window_;
};

TEST_F(MainWindowTest, EveryControlHasItsNamePlaceSizeAndFirstState) {
  struct Place {
    const char* name;
    QRect geometry;
  };
  const Place places[] = {
      {"状态条1", QRect(3, 586, 851, 20)},       {"图形按钮_删除子夹", QRect(0, 0, 16, 16)},
      {"高级选择夹1", QRect(48, 63, 752, 472)},  {"按钮_停止搜索", QRect(704, 18, 80, 32)},
      {"按钮_开始搜索", QRect(603, 18, 80, 32)}, {"标签1", QRect(0, 0, 80, 24)},
      {"超级列表框1", QRect(0, 0, 752, 449)},
  };
  for (const Place& place : places) {
    QWidget* widget = find<QWidget>(place.name);
    ASSERT_NE(widget, nullptr) << place.name;
    EXPECT_EQ(widget->size(), place.geometry.size()) << place.name;
    // The delete button's place follows the selected tab's header (tested below).
    if (QString(place.name) != "图形按钮_删除子夹") {
      EXPECT_EQ(widget->pos(), place.geometry.topLeft()) << place.name;
    }
  }
  EXPECT_EQ(window_.size(), QSize(857, 610));
  EXPECT_EQ(window_.minimumSize(), window_.maximumSize());
  EXPECT_FALSE(window_.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window_.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_NEAR(window_.windowOpacity(), 230.0 / 255.0, 0.01);

  EXPECT_EQ(window_.windowTitle(), deciphered(ciphered::kTitlePrefix) + "2.3");
  EXPECT_EQ(window_.instance_name(), deciphered(ciphered::kInstanceNamePrefix) + "2.3");
  EXPECT_EQ(search_box()->text(), deciphered(ciphered::kSearchHint));
  EXPECT_EQ(search_box()->palette().color(QPalette::Text), QColor(192, 192, 192));
  EXPECT_FALSE(stop_button()->isEnabled());
  EXPECT_EQ(stop_button()->text(), "停止搜索");
  EXPECT_EQ(start_button()->text(), "开始搜索");
  auto* engines = find<QComboBox>("组合框_引擎");
  EXPECT_FALSE(engines->isEditable());
  ASSERT_EQ(engines->count(), 4);
  EXPECT_EQ(engines->itemText(0), "引擎1");
  EXPECT_EQ(engines->itemText(2), "引擎3");
  EXPECT_EQ(engines->itemText(3), "全部引擎");
  EXPECT_EQ(engines->currentText(), "引擎1");
  ASSERT_EQ(tab_control()->count(), 1);
  EXPECT_EQ(tab_control()->tabText(0), "欢迎使用  ");
  EXPECT_TRUE(find<QLabel>("图片框1")->isVisible());
  EXPECT_FALSE(find<QWidget>("超级列表框1")->isVisible());
  EXPECT_FALSE(find<QWidget>("标签1")->isVisible());
  EXPECT_EQ(find<QLabel>("标签1")->text(), "多线程");
  auto* timer = find<QTimer>("时钟_统计项目结果");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 300);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(window_.panel_text(0), "服务器已连接");

  EXPECT_EQ(action_texts(menu("菜单")), QStringList({"下载", "发送到", "复制链接", "复制整行", "",
                                                     "导出列表…", "", "检查种子", "种子详情"}));
  EXPECT_EQ(action_texts(menu("菜单1")), QStringList({"隐藏", "引擎设置…", "客户端设置…", "退出"}));
  EXPECT_EQ(action_texts(menu("菜单2")), QStringList({"显示", "引擎设置…", "客户端设置…", "退出"}));
  EXPECT_EQ(action_texts(menu("菜单_引擎")), QStringList({"引擎设置…", "客户端设置…"}));

  auto* note = find<QLabel>("标签_欢迎说明");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->parentWidget(), find<QLabel>("图片框1"));
  EXPECT_TRUE(note->text().contains("引擎设置…")) << note->text().toStdString();
  EXPECT_TRUE(note->text().contains("korvane --demo")) << note->text().toStdString();
}

TEST_F(MainWindowTest, ResultListsHaveTheTemplatesColumns) {
  auto* list = find<ResultListView>("超级列表框1");
  const int widths[] = {273, 75, 290, 45, 45};
  const char* titles[] = {"名称", "大小", "磁力链接", "做种", "下载"};
  ASSERT_EQ(list->model()->columnCount(), 5);
  for (int column = 0; column < 5; ++column) {
    EXPECT_EQ(list->columnWidth(column), widths[column]);
    EXPECT_EQ(list->model()->headerData(column, Qt::Horizontal).toString(), titles[column]);
  }
  ResultListView* copy = window_.tabs().add_search_tab("abc", "引擎1");
  for (int column = 0; column < 5; ++column) {
    EXPECT_EQ(copy->columnWidth(column), widths[column]);
  }
  // Below the tab headers: the filter line, then the list down to the bottom.
  QLineEdit* filter = window_.tabs().filter_line_of(copy);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->objectName(), "编辑框_筛选");
  EXPECT_EQ(filter->mapTo(tab_control(), QPoint(0, 0)), QPoint(0, 24));
  EXPECT_EQ(filter->width(), 752);
  EXPECT_TRUE(filter->placeholderText().contains("-词")) << filter->placeholderText().toStdString();
  EXPECT_EQ(copy->mapTo(tab_control(), QPoint(0, 0)), QPoint(0, 24 + filter->height() + 2));
  EXPECT_EQ(copy->mapTo(tab_control(), QPoint(0, copy->height())).y(), tab_control()->height());
  EXPECT_EQ(copy->width(), 752);
}

TEST_F(MainWindowTest, NoKeywordShowsTheMessageAndAddsNoTab) {
  const QString no_keywords[] = {deciphered(ciphered::kSearchHint), "", "搜索你想要的任何资源！"};
  testing::MessageBoxCatcher boxes;
  bool first = true;
  for (const QString& text : no_keywords) {
    if (!first) {
      QTest::mouseClick(search_box(), Qt::LeftButton);
      testing::type_text(search_box(), text);
    }
    first = false;
    window_.start_search();
  }
  testing::press_enter(search_box());  // Enter runs the same check
  ASSERT_EQ(boxes.texts.size(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(boxes.texts[i], "请先输入要搜索的资源");
    EXPECT_EQ(boxes.captions[i], "提示");
    EXPECT_EQ(boxes.icons[i], QMessageBox::Information);
  }
  EXPECT_EQ(tab_control()->count(), 1);
  EXPECT_FALSE(stop_button()->isEnabled());
}

// The first left press takes the grey hint away; later presses (to place the
// cursor and add a word) keep what the user typed, and Enter searches it.
TEST_F(MainWindowTest, OnlyTheFirstLeftPressEmptiesTheSearchBox) {
  QTest::mouseClick(search_box(), Qt::LeftButton);
  EXPECT_EQ(search_box()->text(), "");
  EXPECT_EQ(search_box()->palette().color(QPalette::Text), QColor(Qt::black));
  testing::type_text(search_box(), "电影");
  EXPECT_EQ(search_box()->text(), "电影");
  QTest::mouseClick(search_box(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 10));
  testing::type_text(search_box(), "新");
  QTest::mouseClick(search_box(), Qt::LeftButton);
  EXPECT_EQ(search_box()->text(), "新电影");
  EXPECT_EQ(search_box()->palette().color(QPalette::Text), QColor(Qt::black));

  testing::MessageBoxCatcher boxes;
  testing::press_enter(search_box());
  ASSERT_EQ(boxes.texts.size(), 1);  // these engines have no site: the keyword was taken
  EXPECT_NE(boxes.texts[0], QString::fromUtf8(kNoKeywordMessage));
  EXPECT_EQ(search_box()->text(), "新电影");
}

// The box reached by Tab, not by a click, still holds the hint.
TEST_F(MainWindowTest, PastedTextReplacesTheHint) {
  QApplication::clipboard()->setText("电影");
  search_box()->setFocus();
  testing::key_click(search_box(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(search_box()->text(), "电影");
}

TEST_F(MainWindowTest, InputMethodTextReplacesTheHint) {
  search_box()->setFocus();
  QInputMethodEvent commit;
  commit.setCommitString("音乐");
  QApplication::sendEvent(search_box(), &commit);
  EXPECT_EQ(search_box()->text(), "音乐");
}

TEST_F(MainWindowTest, AddedTabsAreSelectedAndKeepTheirLists) {
  SearchTabs& tabs = window_.tabs();
  ResultListView* first = tabs.add_search_tab("abc", "引擎1");
  EXPECT_EQ(tab_control()->count(), 2);
  EXPECT_EQ(tab_control()->tabText(1), "abc · 引擎1  ");
  EXPECT_EQ(tab_control()->tabToolTip(1), "<p><b>abc</b> · 引擎1</p>");  // before any health
  EXPECT_EQ(tab_control()->currentIndex(), 1);
  EXPECT_EQ(tabs.current_tab_index(), 1);
  EXPECT_EQ(tabs.search_tab_count(), 2);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->result_model()->rowCount(), 0);

  ResultListView* second = tabs.add_search_tab("def", "全部引擎");
  ResultListView* third = tabs.add_search_tab("<ghi>", "本地库");
  EXPECT_FALSE(first->isVisible());
  EXPECT_FALSE(second->isVisible());
  EXPECT_TRUE(third->isVisible());

  tab_control()->setCurrentIndex(2);
  window_.delete_search_tab();
  ASSERT_EQ(tab_control()->count(), 3);
  EXPECT_EQ(tab_control()->tabText(1), "abc · 引擎1  ");
  EXPECT_EQ(tab_control()->tabText(2), "<ghi> · 本地库  ");
  EXPECT_EQ(tab_control()->tabToolTip(2), "<p><b>&lt;ghi&gt;</b> · 本地库</p>");
  EXPECT_EQ(tabs.list_registry(), (std::vector<ResultListView*>{first, third}));

  tab_control()->setCurrentIndex(0);
  EXPECT_FALSE(first->isVisible());
  EXPECT_FALSE(third->isVisible());
  EXPECT_TRUE(find<QLabel>("图片框1")->isVisible());
  tab_control()->setCurrentIndex(1);
  EXPECT_TRUE(first->isVisible());
  EXPECT_FALSE(third->isVisible());
}

// The delete button sits over the right end of a search tab's header; the
// welcome tab cannot be deleted, so there it is hidden.
TEST_F(MainWindowTest, TheDeleteButtonSitsOverASearchTabsHeaderAndHidesOnTheWelcomeTab) {
  EXPECT_FALSE(delete_button()->isVisible());  // the welcome tab alone
  window_.tabs().add_search_tab("一个较长的关键字", "引擎1");
  window_.tabs().add_search_tab("x", "引擎1");
  for (int index : {1, 2, 0, 1}) {
    tab_control()->setCurrentIndex(index);
    EXPECT_EQ(delete_button()->isVisible(), index > 0) << index;
    if (index == 0) continue;
    QTabBar* bar = tab_control()->tabBar();
    const QRect header = bar->tabRect(index).translated(bar->pos());
    const QPoint expected(48 + header.left() + header.width() - 16 + 4,
                          63 + header.top() + header.height() - 16 - 6);
    EXPECT_EQ(delete_button()->pos(), expected) << index;
  }
  // The last search tab deleted: the welcome tab is selected again.
  window_.delete_search_tab();
  window_.delete_search_tab();
  ASSERT_EQ(tab_control()->count(), 1);
  EXPECT_FALSE(delete_button()->isVisible());
}

TEST_F(MainWindowTest, NoTabIsDeletedWhileTheStartButtonIsDisabled) {
  window_.tabs().add_search_tab("abc", "引擎1");
  start_button()->setEnabled(false);  // as while a search runs
  testing::MessageBoxCatcher boxes;
  window_.delete_search_tab();
  EXPECT_EQ(tab_control()->count(), 2);
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_EQ(boxes.texts[0], "搜索完毕后才可删除子夹");
  EXPECT_EQ(boxes.captions[0], "提示");
}

TEST_F(MainWindowTest, CopyRowJoinsTheColumnsAndCopyLinkTakesTheLink) {
  ResultListView* list =
      tab_with_rows("abc", {{"abc", "1 GB", "magnet:?xt=urn:btih:X"}, {"b", "2 MB", "m2"}});
  list->selectRow(0);
  window_.commands().copy_row();
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            "abc\r\n大小：1 GB\r\n磁力链接：magnet:?xt=urn:btih:X");
  list->selectRow(1);
  window_.commands().copy_link();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "m2");

  list->clearSelection();
  window_.commands().copy_row();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "\r\n大小：\r\n磁力链接：");
  window_.commands().copy_link();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
}

// Ctrl+C in a list copies its selected links, in the filter line its text;
// Ctrl+F goes to the selected tab's filter line; Ctrl+W closes the selected
// search tab, but not during a search and never the welcome tab.
TEST_F(MainWindowTest, ShortcutsCopyLinksFindTheFilterAndCloseTheTab) {
  // The window's shortcuts work while it is the active window.
  auto activate = [&] {
    window_.activateWindow();
    ASSERT_TRUE(testing::wait_until([&] { return window_.isActiveWindow(); }));
  };
  activate();
  const ResultTable rows = some_rows(4);
  tab_with_rows("one", rows);
  ResultListView* list = tab_with_rows("two", rows);
  list->selectRow(3);
  list->selectionModel()->select(list->model()->index(1, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  list->setFocus();
  testing::key_click(list, Qt::Key_C, Qt::ControlModifier);
  // The rows' links have no display name: they are copied with the row's.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            named_magnet_link(rows[1].magnet, rows[1].name) + "\n" +
                named_magnet_link(rows[3].magnet, rows[3].name));

  testing::key_click(list, Qt::Key_F, Qt::ControlModifier);
  QLineEdit* filter = window_.tabs().filter_line_of(list);
  EXPECT_TRUE(filter->hasFocus());
  testing::type_text(filter, "名称");
  filter->selectAll();
  testing::key_click(filter, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "名称");

  testing::MessageBoxCatcher boxes;
  start_button()->setEnabled(false);  // as while a search runs
  testing::key_click(filter, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(tab_control()->count(), 3);
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_EQ(boxes.texts[0], "搜索完毕后才可删除子夹");
  start_button()->setEnabled(true);
  activate();  // the offscreen platform leaves no window active after the box
  testing::key_click(filter, Qt::Key_W, Qt::ControlModifier);
  ASSERT_EQ(tab_control()->count(), 2);
  EXPECT_EQ(tab_control()->tabText(1), "one · 引擎1  ");

  tab_control()->setCurrentIndex(0);
  start_button()->setEnabled(false);
  testing::key_click(&window_, Qt::Key_W, Qt::ControlModifier);
  testing::key_click(&window_, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(tab_control()->count(), 2);
  EXPECT_EQ(boxes.texts.size(), 1);  // nothing said of the welcome tab
}

TEST_F(MainWindowTest, CommandsUseTheSelectedTabsList) {
  ResultListView* first = tab_with_rows("one", {{"first", "1 MB", "link-1"}});
  first->selectRow(0);
  ResultListView* second = tab_with_rows("two", {{"second", "2 MB", "link-2"}});
  second->selectRow(0);
  tab_control()->setCurrentIndex(1);
  window_.commands().copy_link();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "link-1");
}

// A well-formed link is handed over as it is, with its name and trackers;
// any other says so and hands nothing over.
TEST_F(MainWindowTest, DownloadOpensOnlyAWellFormedMagnetLink) {
  const std::string good = "magnet:?xt=urn:btih:" + std::string(40, 'c');
  const std::string with_trackers =
      good +
      "&dn=%E7%94%B5%E5%BD%B1%20Rock%20%26%20Roll&tr=udp%3A%2F%2Fopen.beta.invalid%3A6969%2F"
      "announce&tr=http://tracker.gamma.invalid:80/announce";
  ResultListView* list = tab_with_rows("abc", {{"good", "1 GB", good},
                                               {"trackers", "1 GB", with_trackers},
                                               {"space", "1 GB", good + "&dn=a b"},
                                               {"quote", "1 GB", good + "&tr=http://x/\"\""},
                                               {"removed", "1 GB", "magnet:?xt=urn:btih:"}});
  std::vector<QUrl> opened;
  window_.commands().set_link_opener([&](const QUrl& link) {
    opened.push_back(link);
    return true;
  });
  testing::MessageBoxCatcher boxes;

  for (int row : {0, 1}) {
    list->selectRow(row);
    window_.commands().download();
  }
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].toEncoded().toStdString(), good + "&dn=good");  // the row's name added
  EXPECT_EQ(opened[1].toEncoded().toStdString(), with_trackers);
  EXPECT_TRUE(boxes.texts.isEmpty());

  for (int row : {2, 3, 4}) {
    list->selectRow(row);
    window_.commands().download();
  }
  list->clearSelection();
  window_.commands().download();  // no row selected: nothing is handed over, nothing said
  EXPECT_EQ(opened.size(), 2u);
  ASSERT_EQ(boxes.texts.size(), 3);
  for (const QString& text : boxes.texts) EXPECT_EQ(text, QString::fromUtf8(kNoValidMagnetText));
  EXPECT_EQ(boxes.captions[0], "提示");
}

TEST_F(MainWindowTest, RightClickOpensTheMenuOnlyOverAListWithRows) {
  ResultListView* empty = window_.tabs().add_search_tab("empty", "引擎1");
  window_.commands().on_context_menu(empty->mapToGlobal(QPoint(10, 10)));
  EXPECT_FALSE(menu("菜单")->isVisible());

  ResultListView* full = tab_with_rows("full", some_rows(2));
  const QPoint at = full->viewport()->mapToGlobal(QPoint(100, 200));  // below the rows
  Q_EMIT full->context_menu_requested(at);
  ASSERT_TRUE(menu("菜单")->isVisible());
  EXPECT_EQ(menu("菜单")->pos(), at + QPoint(3, 3));
  menu("菜单")->close();
}

TEST_F(MainWindowTest, TheTickShowsTheStatusLineAndTheSelectedListsCount) {
  window_.result_count_tick();
  EXPECT_EQ(window_.panel_text(1), deciphered(ciphered::kStatusLine));
  EXPECT_EQ(window_.panel_text(2), "");

  tab_with_rows("25", some_rows(25));
  tab_with_rows("3", some_rows(3));
  tab_control()->setCurrentIndex(1);
  window_.result_count_tick();
  EXPECT_EQ(window_.panel_text(2),
            deciphered(ciphered::kCountPrefix) + "25" + deciphered(ciphered::kCountSuffix));
  tab_control()->setCurrentIndex(0);
  window_.result_count_tick();
  EXPECT_EQ(window_.panel_text(2), "");
  tab_control()->setCurrentIndex(2);
  EXPECT_TRUE(testing::wait_until([&] { return window_.panel_text(2).contains("3"); },
                                  std::chrono::seconds(5)));  // the timer's own tick
}

TEST_F(MainWindowTest, TheCountSaysHowManyRowsTheFilterShows) {
  ResultListView* list = tab_with_rows("25", some_rows(25));  // 名称0 … 名称24, 1 MB … 25 MB
  QLineEdit* filter = window_.tabs().filter_line_of(list);
  ASSERT_NE(filter, nullptr);
  const QString unfiltered =
      deciphered(ciphered::kCountPrefix) + "25" + deciphered(ciphered::kCountSuffix);
  // Each line as typed, then the count at once, without waiting for the tick.
  const std::pair<const char*, QString> steps[] = {
      {"名称1", "显示 11 / 共 25 条"},  // 名称1, 名称10 … 名称19
      {"名称1 -名称10", "显示 10 / 共 25 条"},
      {"> 20MB", "显示 6 / 共 25 条"},  // 20 MB … 25 MB
      {"  ", unfiltered},               // blank: no filter
      {"没有", "显示 0 / 共 25 条"},
      {"", unfiltered},
  };
  for (const auto& [line, count] : steps) {
    filter->clear();
    testing::type_text(filter, QString::fromUtf8(line));
    EXPECT_EQ(window_.panel_text(2), count) << line;
  }
  // Rows arriving under a filter: counted in both numbers as they pass or not.
  testing::type_text(filter, "名称2");
  list->result_model()->append_rows({{"名称25", "1 GB", "x"}, {"其他", "1 GB", "y"}});
  window_.result_count_tick();
  EXPECT_EQ(window_.panel_text(2), "显示 7 / 共 27 条");
  // Each tab keeps its own filter.
  tab_with_rows("3", some_rows(3));
  window_.result_count_tick();
  EXPECT_EQ(window_.panel_text(2),
            deciphered(ciphered::kCountPrefix) + "3" + deciphered(ciphered::kCountSuffix));
  tab_control()->setCurrentIndex(1);
  window_.result_count_tick();
  EXPECT_EQ(window_.panel_text(2), "显示 7 / 共 27 条");
}

TEST_F(MainWindowTest, TrayClicksShowTheWindowAndOfferTheMenuForItsState) {
  window_.on_tray_activated(QSystemTrayIcon::Context);
  EXPECT_TRUE(menu("菜单1")->isVisible());
  EXPECT_FALSE(menu("菜单2")->isVisible());
  menu("菜单1")->close();

  window_.hide();
  window_.on_tray_activated(QSystemTrayIcon::Context);
  EXPECT_TRUE(menu("菜单2")->isVisible());
  menu("菜单2")->close();
  window_.on_tray_activated(QSystemTrayIcon::DoubleClick);
  EXPECT_FALSE(window_.isVisible());
  window_.on_tray_activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(window_.isVisible());

  window_.showMinimized();
  window_.on_tray_activated(QSystemTrayIcon::Trigger);
  EXPECT_FALSE(window_.windowState() & Qt::WindowMinimized);

  QAction* hide_action = action(menu("菜单1"), "隐藏");
  if (hide_action->isEnabled()) {
    hide_action->trigger();
  } else {
    window_.hide();  // no tray here: hiding is not offered
  }
  EXPECT_FALSE(window_.isVisible());
  action(menu("菜单2"), "显示")->trigger();
  EXPECT_TRUE(window_.isVisible());
}

TEST_F(MainWindowTest, HidingIsOfferedOnlyWithATray) {
  const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
  EXPECT_EQ(action(menu("菜单1"), "隐藏")->isEnabled(), tray);
  EXPECT_EQ(window_.tray_icon() != nullptr, tray);
}

TEST_F(MainWindowTest, EscAndQuitCloseTheWindow) {
  QSignalSpy closed(&window_, &MainWindow::closed);
  QTest::keyClick(&window_, Qt::Key_Escape);
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(window_.isVisible());

  window_.show();
  action(menu("菜单1"), "退出")->trigger();  // while shown
  EXPECT_EQ(closed.count(), 2);
  EXPECT_FALSE(window_.isVisible());

  window_.show();
  window_.hide();                            // as when hidden to the tray
  action(menu("菜单2"), "退出")->trigger();  // while hidden
  EXPECT_EQ(closed.count(), 3);
}

TEST_F(MainWindowTest, EveryWayToTheEngineSettingsOpensTheOneDialog) {
  auto* engine_box = find<QComboBox>("组合框_引擎");
  Q_EMIT engine_box->customContextMenuRequested(QPoint(5, 5));  // a right-click
  ASSERT_TRUE(menu("菜单_引擎")->isVisible());
  menu("菜单_引擎")->actions()[0]->trigger();
  menu("菜单_引擎")->close();
  auto* dialog = window_.findChild<EngineSettingsDialog*>("对话框_引擎设置");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), "引擎设置");

  for (const char* tray_menu : {"菜单1", "菜单2"}) {
    dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window_.findChild<EngineSettingsDialog*>(), nullptr) << tray_menu;
    action(menu(tray_menu), "引擎设置…")->trigger();
    auto* opened = window_.findChild<EngineSettingsDialog*>("对话框_引擎设置");
    ASSERT_NE(opened, nullptr) << tray_menu;
    EXPECT_TRUE(opened->isVisible()) << tray_menu;
    dialog = opened;
  }
  action(menu("菜单1"), "引擎设置…")->trigger();  // open already: raised, not doubled
  EXPECT_EQ(window_.findChildren<EngineSettingsDialog*>().size(), 1);
  dialog->close();
}

// The engine box keeps its design place and width (72 px) for one engine of
// a short label; longer items (the last item "全部引擎" of several engines, a
// long label) make it grow to fit them, and the search box beside it gives up
// the same width.
TEST(MainWindowEngineBox, FitsTheLongestItemAndKeepsTheSearchBoxBesideIt) {
  testing::test_app();
  struct Case {
    std::vector<std::string> labels;
    const char* longest;  // the widest item
    bool wider;
  };
  const Case cases[] = {
      {{"引擎1"}, "引擎1", false},
      {{"引擎1", "引擎2", "引擎3"}, "全部引擎", true},
      {{"引擎1", "一个名字很长的自定义引擎"}, "一个名字很长的自定义引擎", true},
  };
  for (const Case& c : cases) {
    EngineCatalogue engines(c.labels.size());
    for (size_t i = 0; i < c.labels.size(); ++i) engines[i].label = c.labels[i];
    MainWindow window(std::move(engines));
    auto* engine_box = window.findChild<QComboBox*>("组合框_引擎");
    auto* search_box = window.findChild<QLineEdit*>("编辑框_搜索内容");
    const int items = static_cast<int>(c.labels.size()) + (c.labels.size() > 1 ? 1 : 0);
    EXPECT_EQ(engine_box->count(), items) << c.longest;
    EXPECT_EQ(engine_box->geometry().topLeft(), QPoint(48, 24)) << c.longest;
    EXPECT_EQ(engine_box->height(), 20) << c.longest;
    EXPECT_EQ(engine_box->width() > 72, c.wider) << c.longest;
    EXPECT_GE(engine_box->width(), 72) << c.longest;
    EXPECT_EQ(search_box->geometry().top(), 18) << c.longest;
    EXPECT_EQ(search_box->height(), 32) << c.longest;
    EXPECT_EQ(search_box->x(), engine_box->geometry().right() + 1 + 8) << c.longest;
    EXPECT_EQ(search_box->geometry().right() + 1, 592) << c.longest;
    if (c.wider) {
      EXPECT_GE(engine_box->width(), engine_box->fontMetrics().horizontalAdvance(c.longest));
    }
  }
}

// A catalogue loaded as start-up loads it, from a config folder of its own.
class MainWindowEnginesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::test_app();
    ASSERT_TRUE(QDir().mkpath(config_.filePath("engines")));
  }

  void write(const QString& name, const std::string& text) {
    std::ofstream(config_.filePath(name).toStdString()) << text;
  }

  static std::string builtin_definition(int n) {
    std::ifstream file(std::string(KORVANE_SOURCE_DIR) + "/engines/engine" + std::to_string(n) +
                       ".json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  QTemporaryDir config_;
};

TEST_F(MainWindowEnginesTest, AUserDefinitionFileJoinsTheEngineBoxAfterTheBuiltIns) {
  std::string mine = builtin_definition(1);
  const std::string label = "\"label\": \"引擎1\"";
  ASSERT_NE(mine.find(label), std::string::npos);
  mine.replace(mine.find(label), label.size(), "\"label\": \"我的引擎\"");
  write("engines/mine.json", mine);

  const LoadedEngines loaded = load_engines({}, config_.path().toStdString());
  ASSERT_TRUE(loaded.problems.empty()) << loaded.problems.front();
  MainWindow window(loaded.engines);
  auto* engine_box = window.findChild<QComboBox*>("组合框_引擎");
  QStringList labels;
  for (int i = 0; i < engine_box->count(); ++i) labels << engine_box->itemText(i);
  EXPECT_EQ(labels, QStringList({"引擎1", "引擎2", "引擎3", "引擎4", "我的引擎", "全部引擎"}));
}

TEST_F(MainWindowEnginesTest, TheLoadProblemsAreListedInOneBoxOnceTheWindowShows) {
  write("engines/broken.json", "{ \"label\": ");
  write("engines/unlabelled.json", "{}");
  write("engines.json", "{\"hosts\": {\"引擎1\": \"http://example.org\"}}");
  LoadedEngines loaded = load_engines({}, config_.path().toStdString());
  ASSERT_EQ(loaded.problems.size(), 3u);

  testing::MessageBoxCatcher boxes;
  EngineSetup setup;
  setup.problems = loaded.problems;
  MainWindow window(std::move(loaded.engines), std::move(setup));
  pump_delay(100);
  EXPECT_TRUE(boxes.texts.isEmpty());  // not before the window shows
  window.show();
  ASSERT_TRUE(testing::wait_until([&] { return !boxes.texts.isEmpty(); }));
  window.hide();
  window.show();
  pump_delay(200);
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_EQ(boxes.captions[0], "提示");
  EXPECT_EQ(boxes.icons[0], QMessageBox::Information);
  for (const char* named : {"broken.json", "unlabelled.json", "engines.json"}) {
    EXPECT_TRUE(boxes.texts[0].contains(named)) << named << boxes.texts[0].toStdString();
  }
}

// One engine not set up, or "全部引擎" when none is: the message says how to
// set it up and offers to open 引擎设置 there, on the engine to set up; no
// tab opens either way.
TEST_F(MainWindowEnginesTest, ASearchOnASiteNotSetUpOffersTheEngineSettingsAndLeavesNoTab) {
  struct Case {
    int item;
    const char* named;
    const char* answer;  // "" closes the box
    int selected;        // the engine selected in the dialog opened; -1 for none
  };
  const Case cases[] = {
      {1, "引擎2的站点还没有设置", "关闭", -1},
      {1, "引擎2的站点还没有设置", "打开引擎设置…", 1},
      {4, "全部引擎的站点还没有设置", "", -1},
      {4, "全部引擎的站点还没有设置", "打开引擎设置…", 0},
  };
  for (const Case& c : cases) {
    MainWindow window(builtin_engines());  // placeholder hosts
    window.show();
    auto* search_box = window.findChild<QLineEdit*>("编辑框_搜索内容");
    auto* engine_box = window.findChild<QComboBox*>("组合框_引擎");
    engine_box->setCurrentIndex(c.item);
    testing::retype_keyword(search_box, "电影");
    testing::MessageBoxCatcher boxes(QString::fromUtf8(c.answer));
    window.start_search();
    ASSERT_EQ(boxes.texts.size(), 1) << c.named;
    EXPECT_EQ(boxes.captions[0], "提示");
    EXPECT_EQ(boxes.buttons[0], QStringList({"打开引擎设置…", "关闭"}));
    for (const char* part : {c.named, "打开引擎设置…", "引擎设置…", "korvane --demo"}) {
      EXPECT_TRUE(boxes.texts[0].contains(part)) << part << boxes.texts[0].toStdString();
    }
    auto* dialog = window.findChild<EngineSettingsDialog*>("对话框_引擎设置");
    if (c.selected < 0) {
      EXPECT_EQ(dialog, nullptr) << c.answer;
    } else {
      ASSERT_NE(dialog, nullptr) << c.answer;
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_EQ(dialog->selected_engine(), c.selected) << c.named;
      dialog->close();
    }
    EXPECT_EQ(window.findChild<QTabWidget*>("高级选择夹1")->count(), 1) << c.named;
    EXPECT_FALSE(window.search_running());
    EXPECT_FALSE(window.findChild<QPushButton*>("按钮_停止搜索")->isEnabled());
    EXPECT_TRUE(window.findChild<QPushButton*>("按钮_开始搜索")->isEnabled());
    EXPECT_TRUE(search_box->isEnabled());
  }
}

}  // namespace
}  // namespace korvane
