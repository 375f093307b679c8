// The line edits' right-click menu: every item named in Chinese, shortcuts
// and states kept, in a bare line edit and in the window's search box and
// filter line.
#include "app/base/line_edit_menu.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <memory>

#include "app/testing/test_support.h"
#include "app/window/main_window.h"

namespace korvane {
namespace {

// The items' texts up to the shortcut; separators left out.
QStringList item_texts(QMenu& menu) {
  QStringList texts;
  for (QAction* action : menu.actions()) {
    if (!action->isSeparator()) texts << action->text().section(u'\t', 0, 0);
  }
  return texts;
}

bool has_chinese(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
  }
  return false;
}

TEST(LineEditMenu, NamesEveryItemInChineseAndKeepsShortcutsAndStates) {
  testing::test_app();
  QLineEdit edit;
  edit.setText("some text");
  edit.selectAll();
  std::unique_ptr<QMenu> menu(make_line_edit_menu(&edit));
  EXPECT_EQ(item_texts(*menu), QStringList({"撤销(&U)", "重做(&R)", "剪切(&T)", "复制(&C)",
                                            "粘贴(&P)", "删除", "全选(&A)"}));
  for (QAction* action : menu->actions()) {
    if (action->text().startsWith("复制")) {
      EXPECT_TRUE(action->text().endsWith(
          "\t" + QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText)))
          << action->text().toStdString();
      EXPECT_TRUE(action->isEnabled());  // text is selected
    }
    if (action->text().startsWith("撤销")) {
      EXPECT_FALSE(action->isEnabled());  // nothing typed yet
    }
  }
  edit.deselect();
  edit.setReadOnly(true);
  std::unique_ptr<QMenu> read_only(make_line_edit_menu(&edit));
  EXPECT_EQ(item_texts(*read_only), QStringList({"复制(&C)", "全选(&A)"}));
}

TEST(LineEditMenu, TheWindowsLineEditsSpeakChinese) {
  testing::test_app();
  MainWindow window(testing::labelled_engines());
  window.show();
  ResultListView* list = window.tabs().add_search_tab("电影", "引擎1");
  std::unique_ptr<QMenu> search_menu(window.make_search_box_menu());
  std::unique_ptr<QMenu> filter_menu(make_line_edit_menu(window.tabs().filter_line_of(list)));
  for (QMenu* menu : {search_menu.get(), filter_menu.get()}) {
    for (const QString& text : item_texts(*menu)) {
      EXPECT_TRUE(has_chinese(text)) << text.toStdString();
    }
  }
  EXPECT_EQ(item_texts(*search_menu).back(), "清除搜索历史");
  EXPECT_EQ(window.tabs().filter_line_of(list)->contextMenuPolicy(), Qt::CustomContextMenu);
}

}  // namespace
}  // namespace korvane
