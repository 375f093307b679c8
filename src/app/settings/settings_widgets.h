// The controls the settings dialogs are made of, named (Qt object names) as
// the tests find them, and the colours of their verdicts. UI thread only.
#ifndef KORVANE_APP_SETTINGS_SETTINGS_WIDGETS_H_
#define KORVANE_APP_SETTINGS_SETTINGS_WIDGETS_H_

#include <QColor>
#include <QString>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace korvane {

inline const QColor kGoodColour(0, 128, 0);
inline const QColor kDoubtfulColour(176, 96, 0);
inline const QColor kBadColour(192, 0, 0);
inline const QColor kPlainColour(40, 40, 40);

inline QString qs(const std::string& text) { return QString::fromStdString(text); }

// `path` with the home folder written as "~".
QString short_path(const std::string& path);

// A button that leaves Enter to the box being typed in.
QPushButton* make_button(const QString& text, const char* name, QWidget* parent);
QLineEdit* make_box(const char* name, const QString& placeholder, QWidget* parent);
// A label whose text the user can select (and copy).
QLabel* make_label(const char* name, QWidget* parent);
void set_colour(QLabel* label, const QColor& colour);

}  // namespace korvane

#endif  // KORVANE_APP_SETTINGS_SETTINGS_WIDGETS_H_
