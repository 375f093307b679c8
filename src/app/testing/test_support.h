// Helpers shared by the desktop program's tests (header only, not part of
// korvane_app): one QApplication on the offscreen platform in an environment
// of its own, typing Chinese text into a widget, closing the message box
// that a handler opens.
#ifndef KORVANE_APP_TEST_SUPPORT_H_
#define KORVANE_APP_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "app/base/app_theme.h"
#include "app/base/pump_delay.h"
#include "engine/search_engine.h"

// QString in test failures as its text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace korvane::testing {

// Three engines that carry only their labels: enough for a window that runs
// no search.
inline EngineCatalogue labelled_engines() {
  EngineCatalogue engines(3);
  for (int i = 0; i < 3; ++i) engines[i].label = "引擎" + std::to_string(i + 1);
  return engines;
}

// The test program's XDG_CONFIG_HOME: a temporary folder, empty at first, so
// that no test reads or writes the developer's settings.
inline const QString& test_config_home() {
  static QTemporaryDir dir;  // removed when the program ends
  static const QString path = dir.path();
  return path;
}

// The test program's XDG_STATE_HOME (the search history), likewise.
inline const QString& test_state_home() {
  static QTemporaryDir dir;
  static const QString path = dir.path();
  return path;
}

// The test program's XDG_DATA_HOME (the local library), likewise.
inline const QString& test_data_home() {
  static QTemporaryDir dir;
  static const QString path = dir.path();
  return path;
}

// The test program's XDG_RUNTIME_DIR (the single-instance lock), likewise:
// test programs running side by side, and a korvane the developer runs, each
// hold a lock of their own.
inline const QString& test_runtime_dir() {
  static QTemporaryDir dir;
  static const QString path = dir.path();
  return path;
}

// Sets XDG_CONFIG_HOME to test_config_home(), XDG_STATE_HOME to
// test_state_home(), XDG_DATA_HOME to test_data_home(), XDG_RUNTIME_DIR to
// test_runtime_dir() and clears the
// proxy variables, so that requests to loopback servers go straight there.
inline void isolate_environment() {
  qputenv("XDG_CONFIG_HOME", test_config_home().toLocal8Bit());
  qputenv("XDG_STATE_HOME", test_state_home().toLocal8Bit());
  qputenv("XDG_DATA_HOME", test_data_home().toLocal8Bit());
  qputenv("XDG_RUNTIME_DIR", test_runtime_dir().toLocal8Bit());
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                           "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"}) {
    qunsetenv(name);
  }
}

// The application of the test program, made on first use, in the isolated
// environment.
inline QApplication& test_app() {
  static QApplication* app = [] {
    isolate_environment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "korvane_test";
    static char* argv[] = {name, nullptr};
    auto* made = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    attach_theme(*made);
    return made;
  }();
  return *app;
}

// Types `text` into `widget` one character at a time, each as a key event
// carrying the character (QTest::keyClicks cannot type Chinese).
inline void type_text(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

// Puts `keyword` into the search box as the user does: a click (which takes
// the grey hint away), the text there selected and `keyword` typed over it.
inline void retype_keyword(QLineEdit* box, const QString& keyword) {
  QTest::mouseClick(box, Qt::LeftButton);
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Delete);
  type_text(box, keyword);
}

// QTest::keyClick of `key` with `modifiers`, the modifiers then let go of in
// QGuiApplication::keyboardModifiers() too: after a key with modifiers QTest
// leaves them there, and a list's selection reads them (a later selectRow
// would add to the selection as under Ctrl). A key press that no widget
// takes clears them.
inline void key_click(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(widget, key, modifiers);
  QTest::keyClick(widget, Qt::Key_F35);
}

// Presses Enter in `widget`.
inline void press_enter(QWidget* widget) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QApplication::sendEvent(widget, &press);
}

// The message boxes that opened while it watched, closed as soon as each
// appeared: with its button labelled `answer` when it has one, else with OK.
// Their texts, captions, icons and button labels are kept.
class MessageBoxCatcher {
 public:
  explicit MessageBoxCatcher(QString answer = QString()) : answer_(std::move(answer)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      texts.push_back(box->text());
      shown.push_back(shown_text(*box));
      captions.push_back(box->windowTitle());
      icons.push_back(box->icon());
      QStringList labels;
      QAbstractButton* chosen = nullptr;
      for (QAbstractButton* button : box->buttons()) {
        labels.push_back(button->text());
        if (!answer_.isEmpty() && button->text() == answer_) chosen = button;
      }
      buttons.push_back(labels);
      if (chosen != nullptr) {
        chosen->click();
      } else {
        box->accept();
      }
    });
    timer_.start();
  }

  QStringList texts;
  // The texts as the boxes showed them: what a reader of the box finds there
  // (a text taken for rich text shows its words, not its tags).
  QStringList shown;
  QStringList captions;
  QList<QMessageBox::Icon> icons;
  QList<QStringList> buttons;

 private:
  static QString shown_text(const QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label == nullptr) return QString();
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(label);
    return reader != nullptr ? reader->text(QAccessible::Name) : QString();
  }

  QString answer_;
  QTimer timer_;
};

// Handles events until `done` holds or `limit` has passed; returns `done()`.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    pump_delay(10);
  }
  return true;
}

}  // namespace korvane::testing

#endif  // KORVANE_APP_TEST_SUPPORT_H_
