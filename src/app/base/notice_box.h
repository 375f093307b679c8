// The program's message boxes: a notice (information icon, an OK button) and
// a question with two buttons, both modal to the application. Their texts
// are shown as written, never taken for rich text: they quote announcements,
// file names and sites' words. UI thread only.
#ifndef KORVANE_APP_NOTICE_BOX_H_
#define KORVANE_APP_NOTICE_BOX_H_

#include <QMessageBox>
#include <QString>

class QWidget;

namespace korvane {

// The caption of the search code's message boxes.
inline const char* const kNoticeCaption = "提示";

// Shows `text` under `caption` and returns when the user has closed it.
void show_notice(QWidget* parent, const QString& text,
                 const QString& caption = QString::fromUtf8(kNoticeCaption),
                 QMessageBox::Icon icon = QMessageBox::Information);

// Asks `text` under the caption "提示" with the buttons `yes` (the default)
// and `no`; true when the user pressed `yes`. Closing the box any other way
// answers no.
bool ask_yes_no(QWidget* parent, const QString& text, const QString& yes, const QString& no);

}  // namespace korvane

#endif  // KORVANE_APP_NOTICE_BOX_H_
