#include "app/base/line_edit_menu.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

namespace korvane {
namespace {

// The line edit's items, by the object names newer Qt versions give them and
// by their untranslated texts.
constexpr struct {
  const char* object_name;
  const char* english;
  const char* text;
} kItemTexts[] = {
    {"edit-undo", "&Undo", "撤销(&U)"},       {"edit-redo", "&Redo", "重做(&R)"},
    {"edit-cut", "Cu&t", "剪切(&T)"},         {"edit-copy", "&Copy", "复制(&C)"},
    {"edit-paste", "&Paste", "粘贴(&P)"},     {"edit-delete", "Delete", "删除"},
    {"select-all", "Select All", "全选(&A)"},
};

}  // namespace

QMenu* make_line_edit_menu(QLineEdit* edit) {
  QMenu* menu = edit->createStandardContextMenu();
  for (QAction* action : menu->actions()) {
    // The shortcut shown after a tab stays as it is.
    const QString text = action->text();
    const qsizetype tab = text.indexOf(u'\t');
    const QString name = tab >= 0 ? text.left(tab) : text;
    for (const auto& item : kItemTexts) {
      if (action->objectName() != QLatin1String(item.object_name) &&
          name != QLatin1String(item.english)) {
        continue;
      }
      action->setText(QString::fromUtf8(item.text) + (tab >= 0 ? text.mid(tab) : QString()));
      break;
    }
  }
  return menu;
}

void use_line_edit_menu(QLineEdit* edit) {
  edit->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(edit, &QWidget::customContextMenuRequested, edit, [edit](const QPoint& at) {
    QMenu* menu = make_line_edit_menu(edit);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(edit->mapToGlobal(at));
  });
}

}  // namespace korvane
