#include "app/settings/settings_widgets.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace korvane {

QString short_path(const std::string& path) {
  const QString text = qs(path);
  const QString home = QDir::homePath();
  if (!home.isEmpty() && home != QStringLiteral("/") && text.startsWith(home + QLatin1Char('/'))) {
    return QStringLiteral("~") + text.mid(home.size());
  }
  return text;
}

QPushButton* make_button(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromUtf8(name));
  button->setAutoDefault(false);  // Enter belongs to the box being typed in
  return button;
}

QLineEdit* make_box(const char* name, const QString& placeholder, QWidget* parent) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(QString::fromUtf8(name));
  box->setPlaceholderText(placeholder);
  return box;
}

QLabel* make_label(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromUtf8(name));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

void set_colour(QLabel* label, const QColor& colour) {
  label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
}

}  // namespace korvane
