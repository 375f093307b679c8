/*
 * Both boxes are built on the stack and run with exec, which blocks in a nested event loop until
 * the user closes them. The question reads its answer from the clicked button afterwards.
 */
#include "app/base/notice_box.h"

#include <QPushButton>

namespace korvane {

void show_notice(QWidget* parent, const QString& text, const QString& caption,
                 QMessageBox::Icon icon) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("提示框"));
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

bool ask_yes_no(QWidget* parent, const QString& text, const QString& yes, const QString& no) {
  QMessageBox box(QMessageBox::Question, QString::fromUtf8(kNoticeCaption), text,
                  QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("询问框"));
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  QPushButton* yes_button = box.addButton(yes, QMessageBox::AcceptRole);
  QPushButton* no_button = box.addButton(no, QMessageBox::RejectRole);
  box.setDefaultButton(yes_button);
  // Escape and the window's close button count as a press of no.
  box.setEscapeButton(no_button);
  box.exec();
  return box.clickedButton() == yes_button;
}

}  // namespace korvane
