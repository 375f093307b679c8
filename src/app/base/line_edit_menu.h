// The right-click menu of a line edit with its items in Chinese, whatever
// translations the system holds: 撤销, 重做, 剪切, 复制, 粘贴, 删除, 全选. UI
// thread only.
#ifndef KORVANE_APP_LINE_EDIT_MENU_H_
#define KORVANE_APP_LINE_EDIT_MENU_H_

class QLineEdit;
class QMenu;

namespace korvane {

// The line edit's own menu (QLineEdit::createStandardContextMenu), its items
// named in Chinese; their shortcuts and states stay. The caller owns it.
QMenu* make_line_edit_menu(QLineEdit* edit);

// From now on a right click in `edit` pops up make_line_edit_menu(edit).
void use_line_edit_menu(QLineEdit* edit);

}  // namespace korvane

#endif  // KORVANE_APP_LINE_EDIT_MENU_H_
