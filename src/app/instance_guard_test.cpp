// The single-instance guard between real copies of korvane, each in a
// runtime folder of the test's own and on the offscreen platform.
#include "app/instance_guard.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "app/enciphered_text.h"
#include "app/test_support.h"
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
    lock_ = instance_lock_path(QString::fromStdString(decipher(ciphered::kInstanceNamePrefix)) +
                               QString::fromUtf8(kProgramVersion));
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
