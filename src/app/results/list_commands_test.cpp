// The list commands on a filtered, sorted list: each acts on the row the user
// sees; "导出列表…" writes the rows shown to the file chosen, or says why it
// could not; "下载" when no program takes the link offers to copy it.
#include "app/results/list_commands.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/results/column_sorter.h"
#include "app/testing/test_support.h"
#include "app/window/main_window.h"
#include "torrent/magnet_link.h"

namespace korvane {
namespace {

std::string link(char digit) { return "magnet:?xt=urn:btih:" + std::string(40, digit); }

// The fixture's link of `digit` as copied or opened: the fixture's links have
// no display name, so the row's name `name` is added.
std::string named(char digit, const char* name) { return named_magnet_link(link(digit), name); }
// The same link as a QUrl hands it to the program that opens it.
std::string opened_form(const std::string& link) {
  return QUrl(QString::fromStdString(link), QUrl::StrictMode).toString().toStdString();
}

std::string read_all(const QString& path) {
  std::ifstream file(QFile::encodeName(path).toStdString(), std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class ListCommandsTest : public ::testing::Test {
 protected:
  ListCommandsTest() : window_(testing::labelled_engines()) {
    window_.show();
    list_ = window_.tabs().add_search_tab("电影", "引擎1");
    list_->result_model()->append_rows({
        {"电影 甲", "700 MB", link('1')},
        {"音乐 乙", "3 GB", link('2')},
        {"电影 丙", "2 GB", link('3')},
        {"电影 丁", "1.5 GB", link('4')},
        {"纪录片 戊", "4 GB", link('5')},
    });
  }

  // Types `line` into the list's filter line, as the user does.
  void filter(const QString& line) {
    QLineEdit* box = window_.tabs().filter_line_of(list_);
    box->clear();
    testing::type_text(box, line);
  }
  void sort_by(int column) {
    Q_EMIT list_->horizontalHeader()->sectionClicked(column);
    ASSERT_TRUE(testing::wait_until([&] { return !window_.sorter().busy(); }));
  }
  // A click on the row shown at `row` (0 at the top), with `modifiers` held:
  // Ctrl adds the row to the selection, Shift selects up to it.
  void click_row(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QRect rect = list_->visualRect(list_->model()->index(row, 0));
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, modifiers, rect.center());
  }
  std::string clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }
  QMenu* menu() { return window_.findChild<QMenu*>(QStringLiteral("菜单")); }
  QAction* menu_item(const char* text) {
    for (QAction* action : menu()->actions()) {
      if (action->text() == QString::fromUtf8(text)) return action;
    }
    return nullptr;
  }

  QApplication& app_ = testing::test_app();
  MainWindow window_;
  ResultListView* list_ = nullptr;
};

TEST_F(ListCommandsTest, EachCommandTakesTheRowShownWhereTheUserClicked) {
  filter("电影 > 1GB");
  sort_by(1);  // by size, ascending: 丁 (1.5 GB), 丙 (2 GB)
  ASSERT_EQ(list_->shown_row_count(), 2);
  list_->selectRow(1);  // the second row the user sees

  window_.commands().copy_link();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), named('3', "电影 丙"));
  window_.commands().copy_row();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            "电影 丙\r\n大小：2 GB\r\n磁力链接：" + named('3', "电影 丙"));
  std::vector<QUrl> opened;
  window_.commands().set_link_opener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  window_.commands().download();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toString().toStdString(), opened_form(named('3', "电影 丙")));

  // The row stays selected, and taken, when the filter widens around it.
  filter("");
  window_.commands().copy_link();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), named('3', "电影 丙"));
}

TEST_F(ListCommandsTest, TheMenuOpensOnlyOverRowsShown) {
  const QPoint at = list_->viewport()->mapToGlobal(QPoint(20, 10));
  filter("没有这种名称");
  window_.commands().on_context_menu(at);
  EXPECT_FALSE(menu()->isVisible());
  filter("电影");
  window_.commands().on_context_menu(at);
  EXPECT_TRUE(menu()->isVisible());
  menu()->close();
}

TEST_F(ListCommandsTest, ExportWritesTheRowsShownInTheirOrder) {
  QTemporaryDir dir;
  QString suggested;
  std::optional<ExportTarget> answer;
  window_.commands().set_export_chooser([&](QWidget*, const QString& path) {
    suggested = path;
    return answer;
  });
  filter("-音乐");
  sort_by(0);
  const ResultTable shown = list_->shown_rows();
  ASSERT_EQ(shown.size(), 4u);

  // Cancelled: nothing written.
  testing::MessageBoxCatcher boxes;
  menu_item("导出列表…")->trigger();
  EXPECT_TRUE(QFileInfo(suggested).fileName() == "电影.csv") << suggested.toStdString();
  EXPECT_TRUE(QDir(dir.path()).isEmpty());

  answer = ExportTarget{dir.filePath("out.json"), OutputFormat::kJson};
  menu_item("导出列表…")->trigger();
  const nlohmann::json json = nlohmann::json::parse(read_all(answer->path));
  ASSERT_EQ(json.size(), shown.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(json[i].at("name").get<std::string>(), shown[i].name);
    EXPECT_EQ(json[i].at("magnet").get<std::string>(), shown[i].magnet);
  }
  // The window says where the file went.
  window_.result_count_tick();
  EXPECT_TRUE(window_.panel_text(2).startsWith("已导出列表中的 4 行到 " + answer->path))
      << window_.panel_text(2).toStdString();
  // The next dialog starts in the folder of the last export.
  answer = ExportTarget{dir.filePath("out.csv"), OutputFormat::kCsv};
  menu_item("导出列表…")->trigger();
  EXPECT_EQ(QFileInfo(suggested).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
  std::string expected = "\xEF\xBB\xBF名称,大小,磁力链接\n";
  for (const ResultRow& row : shown)
    expected += row.name + "," + row.size + "," + row.magnet + "\n";
  EXPECT_EQ(read_all(answer->path), expected);
  window_.result_count_tick();
  EXPECT_TRUE(window_.panel_text(2).startsWith("已导出列表中的 4 行到 " + answer->path))
      << window_.panel_text(2).toStdString();
  EXPECT_TRUE(boxes.texts.isEmpty());
}

// Rows selected with Ctrl and Shift: 复制链接 copies their links, 复制整行
// the rows, a line each, and 下载 hands each link over, all in the order the
// list shows them, whatever the order they were picked in.
TEST_F(ListCommandsTest, SeveralSelectedRowsAreCopiedAndHandedOverInListOrder) {
  sort_by(1);  // 甲 700 MB, 丁 1.5 GB, 丙 2 GB, 乙 3 GB, 戊 4 GB
  std::vector<std::string> opened;
  window_.commands().set_link_opener([&](const QUrl& url) {
    opened.push_back(url.toString().toStdString());
    return true;
  });
  click_row(3);
  click_row(0, Qt::ControlModifier);
  click_row(2, Qt::ControlModifier);
  window_.commands().copy_link();
  EXPECT_EQ(clipboard(),
            named('1', "电影 甲") + "\n" + named('3', "电影 丙") + "\n" + named('2', "音乐 乙"));
  window_.commands().copy_row();
  EXPECT_EQ(clipboard(), "电影 甲\t700 MB\t" + link('1') + "\n电影 丙\t2 GB\t" + link('3') +
                             "\n音乐 乙\t3 GB\t" + link('2'));
  window_.commands().download();
  EXPECT_EQ(opened, (std::vector<std::string>{opened_form(named('1', "电影 甲")),
                                              opened_form(named('3', "电影 丙")),
                                              opened_form(named('2', "音乐 乙"))}));

  click_row(1);
  click_row(3, Qt::ShiftModifier);
  window_.commands().copy_link();
  EXPECT_EQ(clipboard(),
            named('4', "电影 丁") + "\n" + named('3', "电影 丙") + "\n" + named('2', "音乐 乙"));
  // A row hidden by the filter is not taken, though it stays selected.
  filter("电影");
  window_.commands().copy_link();
  EXPECT_EQ(clipboard(), named('4', "电影 丁") + "\n" + named('3', "电影 丙"));
}

// 导出列表… writes the rows selected when there are several, else every
// row shown, and says which.
TEST_F(ListCommandsTest, ExportTakesTheSelectionWhenSeveralRowsAreSelected) {
  QTemporaryDir dir;
  const ExportTarget target{dir.filePath("out.csv"), OutputFormat::kCsv};
  window_.commands().set_export_chooser(
      [&](QWidget*, const QString&) { return std::optional<ExportTarget>(target); });
  struct Case {
    std::vector<int> picked;  // rows clicked, the first alone, the others with Ctrl
    std::vector<char> links;  // the links of the rows written, in order
    const char* said;
  };
  const Case cases[] = {
      {{4, 1}, {'2', '5'}, "已导出所选的 2 行到 "},
      {{2}, {'1', '2', '3', '4', '5'}, "已导出列表中的 5 行到 "},
      {{}, {'1', '2', '3', '4', '5'}, "已导出列表中的 5 行到 "},
  };
  for (const Case& c : cases) {
    list_->clearSelection();
    for (size_t i = 0; i < c.picked.size(); ++i) {
      click_row(c.picked[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    }
    window_.commands().export_list();
    std::string expected = "\xEF\xBB\xBF名称,大小,磁力链接\n";
    for (char digit : c.links) {
      const ResultRow row = list_->result_model()->row(digit - '1');
      expected += row.name + "," + row.size + "," + row.magnet + "\n";
    }
    EXPECT_EQ(read_all(target.path), expected) << c.said;
    window_.result_count_tick();
    EXPECT_TRUE(window_.panel_text(2).startsWith(QString::fromUtf8(c.said) + target.path))
        << window_.panel_text(2).toStdString();
  }
}

// 下载 of several rows: the well-formed links go, the others are counted in
// one message; many links are handed over only when the user says so; when
// no program takes them, the user may copy them all.
TEST_F(ListCommandsTest, DownloadOfSeveralRowsHandsOverEachWellFormedLink) {
  ResultListView* list = window_.tabs().add_search_tab("多行", "引擎1");
  ResultTable rows = {{"好一", "1 GB", link('1')},
                      {"坏", "1 GB", "magnet:?xt=urn:btih:"},
                      {"好二", "1 GB", link('2')}};
  for (const char digit : std::string("abcdef6789")) rows.push_back({"多", "1 MB", link(digit)});
  list->result_model()->append_rows(rows);
  struct Case {
    int first, last;     // the rows selected
    bool taken;          // whether a program takes the links
    const char* answer;  // the button pressed in the box, "" for none
    int opened;          // links handed over
    const char* said;    // in the box, "" for no box
    std::string copied;  // "" for the clipboard left as it was
  };
  const Case cases[] = {
      {0, 2, true, "", 2, "所选 3 行中有 1 行没有有效的磁力链接，未下载", ""},
      {0, 2, false, "复制链接", 1, "要把所选的 2 条磁力链接复制到剪贴板吗？",
       named('1', "好一") + "\n" + named('2', "好二")},
      {2, 12, true, "取消", 0, "要把所选的 11 条磁力链接都交给下载程序吗？", ""},
      {2, 12, true, "下载", 11, "要把所选的 11 条磁力链接都交给下载程序吗？", ""},
  };
  for (const Case& c : cases) {
    int opened = 0;
    window_.commands().set_link_opener([&](const QUrl&) {
      ++opened;
      return c.taken;
    });
    list->selectionModel()->select(
        QItemSelection(list->model()->index(c.first, 0), list->model()->index(c.last, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QGuiApplication::clipboard()->setText("before");
    testing::MessageBoxCatcher boxes(QString::fromUtf8(c.answer));
    window_.commands().download();
    EXPECT_EQ(opened, c.opened) << c.said;
    if (*c.said == '\0') {
      EXPECT_TRUE(boxes.texts.isEmpty());
    } else {
      ASSERT_EQ(boxes.texts.size(), 1) << c.said;
      EXPECT_TRUE(boxes.texts[0].contains(QString::fromUtf8(c.said)))
          << boxes.texts[0].toStdString();
    }
    EXPECT_EQ(clipboard(), c.copied.empty() ? "before" : c.copied) << c.said;
  }
}

// The column a list is sorted by shows the arrow of its direction.
TEST_F(ListCommandsTest, TheSortedColumnShowsItsArrow) {
  QHeaderView* header = list_->horizontalHeader();
  EXPECT_FALSE(header->isSortIndicatorShown());
  const std::pair<int, Qt::SortOrder> clicks[] = {
      {1, Qt::AscendingOrder}, {1, Qt::DescendingOrder}, {0, Qt::AscendingOrder}};
  for (const auto& [column, order] : clicks) {
    sort_by(column);
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), column);
    EXPECT_EQ(header->sortIndicatorOrder(), order) << column;
  }
  sort_by(2);  // the links do not sort
  EXPECT_EQ(header->sortIndicatorSection(), 0);
}

// A list of several engines: 复制整行 takes its four columns, 导出列表…
// writes each row's sources (a CSV column, a JSON array); the list of three
// columns beside it copies three.
TEST_F(ListCommandsTest, AListOfSeveralEnginesCopiesAndExportsTheSources) {
  ResultListView* merged = window_.tabs().add_search_tab("全部", "全部引擎");
  ResultListModel& model = *merged->result_model();
  model.reset({"引擎1", "引擎2", "引擎3"});
  model.merge_rows(2, {{"电影 甲", "700 MB", link('1')}, {"电影 乙", "1 GB", link('2')}});
  model.merge_rows(0, {{"电影 甲", "700 MB", link('1')}});
  merged->selectRow(0);
  window_.commands().copy_row();
  EXPECT_EQ(
      QGuiApplication::clipboard()->text().toStdString(),
      "电影 甲\r\n大小：700 MB\r\n磁力链接：" + named('1', "电影 甲") + "\r\n来源：引擎1、引擎3");

  QTemporaryDir dir;
  ExportTarget target{dir.filePath("out.csv"), OutputFormat::kCsv};
  window_.commands().set_export_chooser(
      [&](QWidget*, const QString&) { return std::optional<ExportTarget>(target); });
  window_.commands().export_list();
  EXPECT_EQ(read_all(target.path), "\xEF\xBB\xBF名称,大小,磁力链接,来源\n电影 甲,700 MB," +
                                       link('1') + ",引擎1、引擎3\n电影 乙,1 GB," + link('2') +
                                       ",引擎3\n");
  target = {dir.filePath("out.json"), OutputFormat::kJson};
  window_.commands().export_list();
  const nlohmann::json json = nlohmann::json::parse(read_all(target.path));
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[0].at("engines"), nlohmann::json({"引擎1", "引擎3"}));
  EXPECT_EQ(json[1].at("engines"), nlohmann::json({"引擎3"}));

  window_.tabs().remove_tab_of(merged);
  ASSERT_EQ(window_.tabs().selected_list(), list_);
  list_->selectRow(0);
  window_.commands().copy_row();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            "电影 甲\r\n大小：700 MB\r\n磁力链接：" + named('1', "电影 甲"));
}

TEST_F(ListCommandsTest, AnExportThatFailsSaysWhereAndWhy) {
  QTemporaryDir dir;
  std::ofstream(QFile::encodeName(dir.filePath("file")).toStdString()) << "x";
  const QString target = dir.filePath("file/out.csv");
  window_.commands().set_export_chooser([&](QWidget*, const QString&) {
    return std::optional<ExportTarget>(ExportTarget{target, OutputFormat::kCsv});
  });
  testing::MessageBoxCatcher boxes;
  window_.commands().export_list();
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_EQ(boxes.captions[0], "提示");
  EXPECT_EQ(boxes.icons[0], QMessageBox::Warning);
  EXPECT_TRUE(boxes.texts[0].contains(target)) << boxes.texts[0].toStdString();
  EXPECT_TRUE(boxes.texts[0].contains("（")) << boxes.texts[0].toStdString();  // the reason
}

TEST_F(ListCommandsTest, ALinkNoProgramTakesIsOfferedForTheClipboard) {
  struct Case {
    const char* answer;  // the button pressed; "" closes the box otherwise
    bool copied;
  };
  const Case cases[] = {{"复制链接", true}, {"取消", false}, {"", false}};
  int tries = 0;
  window_.commands().set_link_opener([&](const QUrl&) {
    ++tries;
    return false;
  });
  list_->selectRow(2);
  for (const Case& c : cases) {
    QGuiApplication::clipboard()->setText("before");
    testing::MessageBoxCatcher boxes(QString::fromUtf8(c.answer));
    window_.commands().download();
    ASSERT_EQ(boxes.texts.size(), 1) << c.answer;
    EXPECT_EQ(boxes.texts[0], QString::fromUtf8(kNoMagnetProgramText));
    EXPECT_EQ(boxes.captions[0], "提示");
    EXPECT_EQ(boxes.buttons[0], QStringList({"复制链接", "取消"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              c.copied ? named('3', "电影 丙") : "before")
        << c.answer;
  }
  EXPECT_EQ(tries, 3);
}

}  // namespace
}  // namespace korvane
