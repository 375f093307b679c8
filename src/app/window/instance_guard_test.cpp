// The single-instance guard between real copies of korvane, each in a
// runtime folder of the test's own and on the offscreen platform; a later
// start asking the copy that runs for its window, from a real copy and in
// this process.
#include "app/window/instance_guard.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>

#include "app/base/enciphered_text.h"
#include "app/testing/test_support.h"
#include "app/window/main_window.h"
#include "korvane_version.h"

namespace korvane {
namespace {

using testing::wait_until;

class InstanceGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::test_app();
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime_.filePath(QStringLiteral("c")));
    environment_.insert(QStringLiteral("XDG_STATE_HOME"), runtime_.filePath(QStringLiteral("s")));
    // The lock the program takes, as this test program names it.
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
    lock_ = instance_lock_path(program_instance_name());
    qputenv("XDG_RUNTIME_DIR", testing::test_runtime_dir().toLocal8Bit());
  }

  static QString program_instance_name() {
    return QString::fromStdString(decipher(ciphered::kInstanceNamePrefix)) +
           QString::fromUtf8(kProgramVersion);
  }

  // Runs `body` with this process in the copies' runtime folder.
  void in_their_folder(const std::function<void()>& body) {
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
    body();
    qputenv("XDG_RUNTIME_DIR", testing::test_runtime_dir().toLocal8Bit());
  }

  void TearDown() override {
    for (auto& copy : copies_) {
      if (copy->state() != QProcess::NotRunning) {
        copy->kill();
        copy->waitForFinished(10000);
      }
    }
  }

  QProcess& start_copy() {
    copies_.push_back(std::make_unique<QProcess>());
    QProcess& copy = *copies_.back();
    copy.setProcessEnvironment(environment_);
    copy.start(QStringLiteral(KORVANE_APP_BIN), {QStringLiteral("--no-notice")});
    EXPECT_TRUE(copy.waitForStarted(10000));
    return copy;
  }

  // The pid written in the lock file; 0 when there is none.
  qint64 lock_holder() const {
    QFile file(lock_);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return file.readLine().trimmed().toLongLong();
  }

  QTemporaryDir runtime_;
  QProcessEnvironment environment_;
  QString lock_;
  std::vector<std::unique_ptr<QProcess>> copies_;
};

// A second copy ends at once, with exit code 0 and without a word, while
// the first runs on; once the first is killed, its lock is taken over.
TEST_F(InstanceGuardTest, ASecondCopyEndsAndAStaleLockIsTakenOver) {
  QProcess& first = start_copy();
  ASSERT_TRUE(wait_until([&] { return lock_holder() == first.processId(); }))
      << lock_.toStdString();

  QProcess& second = start_copy();
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(second.readAllStandardError(), QByteArray());
  EXPECT_EQ(first.state(), QProcess::Running);
  EXPECT_EQ(lock_holder(), first.processId());

  ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
  ASSERT_TRUE(first.waitForFinished(10000));
  ASSERT_TRUE(QFileInfo::exists(lock_));  // left behind by the killed copy

  QProcess& third = start_copy();
  ASSERT_TRUE(wait_until([&] { return lock_holder() == third.processId(); }));
  EXPECT_EQ(third.state(), QProcess::Running);
}

// A later start asks the copy that runs for its window before it ends. This
// process plays the copy that runs: it holds the lock (so that the copy
// started is refused) and listens, or, as a copy of an older build, holds the
// lock alone; either way the later start ends at once with exit code 0.
TEST_F(InstanceGuardTest, ALaterStartAsksTheCopyThatRunsForItsWindowAndEnds) {
  for (const bool listens : {true, false}) {
    std::unique_ptr<InstanceListener> listener;
    in_their_folder([&] {
      ASSERT_TRUE(single_instance_guard(program_instance_name()));
      if (listens) {
        listener = std::make_unique<InstanceListener>(program_instance_name());
        ASSERT_TRUE(listener->listening());
      }
    });
    QSignalSpy asked(listener.get(), &InstanceListener::show_requested);
    QProcess& later = start_copy();
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(testing::wait_until([&] { return later.state() == QProcess::NotRunning; }))
        << listens;
    EXPECT_LT(timer.elapsed(), 10000) << listens;
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit) << listens;
    EXPECT_EQ(later.exitCode(), 0) << listens;
    EXPECT_EQ(later.readAllStandardError(), QByteArray()) << listens;
    if (listens) {
      ASSERT_TRUE(testing::wait_until([&] { return asked.count() == 1; }));
      EXPECT_TRUE(QFileInfo::exists(lock_));
    }
  }
}

// The copy that runs, in this process, with its window out of sight or
// behind another: a later start's request (sent as a refused copy sends it)
// brings the window back, restored and in front.
TEST(InstanceGuardWindowTest, ALaterStartBringsTheWindowBackAndToTheFront) {
  testing::test_app();
  MainWindow window(testing::labelled_engines());
  ASSERT_FALSE(window.refused_by_guard());
  window.show();
  QWidget other;
  struct Case {
    const char* where;
    std::function<void()> put_away;
  };
  const Case cases[] = {
      {"hidden", [&] { window.hide(); }},
      {"minimised", [&] { window.showMinimized(); }},
      {"behind another window",
       [&] {
         other.show();
         other.activateWindow();
         ASSERT_TRUE(testing::wait_until([&] { return other.isActiveWindow(); }));
       }},
  };
  for (const Case& c : cases) {
    c.put_away();
    QApplication::processEvents();
    ASSERT_TRUE(ask_running_copy_to_show(window.instance_name())) << c.where;
    EXPECT_TRUE(testing::wait_until([&] {
      return window.isVisible() && !window.isMinimized() && window.isActiveWindow();
    })) << c.where;
  }
  // Nothing listens for another name: the asking copy learns so at once.
  EXPECT_FALSE(ask_running_copy_to_show(QStringLiteral("korvane-nobody-listens")));
}

// A peer that sends something else, or too much, is cut off unheard.
TEST(InstanceGuardWindowTest, OnlyTheShowRequestIsHeard) {
  testing::test_app();
  const QString name = QStringLiteral("korvane-listener-test");
  InstanceListener listener(name);
  ASSERT_TRUE(listener.listening());
  QSignalSpy asked(&listener, &InstanceListener::show_requested);
  for (const QByteArray& sent : {QByteArray("quit\n"), QByteArray(200, 'x')}) {
    QLocalSocket socket;
    socket.connectToServer(instance_socket_path(name));
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(sent);
    ASSERT_TRUE(socket.waitForBytesWritten(2000));
    EXPECT_TRUE(testing::wait_until([&] { return socket.state() != QLocalSocket::ConnectedState; },
                                    std::chrono::seconds(5)))
        << sent.left(10).toStdString();
  }
  EXPECT_EQ(asked.count(), 0);
  ASSERT_TRUE(ask_running_copy_to_show(name));
  EXPECT_TRUE(testing::wait_until([&] { return asked.count() == 1; }));
}

// Another version has another name, so it runs beside a copy that holds the
// lock of this one; a copy may ask again for the name it holds.
TEST_F(InstanceGuardTest, AnotherVersionRunsBeside) {
  QProcess& first = start_copy();
  ASSERT_TRUE(wait_until([&] { return lock_holder() == first.processId(); }));
  qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
  const QString other =
      QString::fromStdString(decipher(ciphered::kInstanceNamePrefix)) + QStringLiteral("9.9");
  EXPECT_TRUE(single_instance_guard(other));
  EXPECT_TRUE(single_instance_guard(other));
  EXPECT_TRUE(QFileInfo::exists(instance_lock_path(other)));
  qputenv("XDG_RUNTIME_DIR", testing::test_runtime_dir().toLocal8Bit());
  EXPECT_EQ(first.state(), QProcess::Running);
}

// Without a folder for the lock the program runs unguarded.
TEST_F(InstanceGuardTest, NoFolderForTheLockRunsUnguarded) {
  qputenv("XDG_RUNTIME_DIR", "/proc/self/no-such-folder");
  const QString saved_tmp = qEnvironmentVariable("TMPDIR");
  qputenv("TMPDIR", "/proc/self/no-such-folder");
  EXPECT_TRUE(single_instance_guard(QStringLiteral("korvane-unguarded-test")));
  qputenv("TMPDIR", saved_tmp.toLocal8Bit());
  qputenv("XDG_RUNTIME_DIR", testing::test_runtime_dir().toLocal8Bit());
}

}  // namespace
}  // namespace korvane
