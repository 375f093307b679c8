// korvane's command line, run as a program without any display: the usage,
// the version and a refused option need none.
#include "app/window/application.h"

#include <gtest/gtest.h>

#include <QProcess>

#include "app/testing/test_support.h"
#include "korvane_version.h"

namespace korvane {
namespace {

TEST(Application, UsageVersionAndBadOptionsNeedNoDisplay) {
  testing::test_app();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    environment.remove(QString::fromLatin1(name));
  }
  struct Case {
    QStringList arguments;
    int exit_code;
    QString out;  // standard output holds it
    QString err;  // standard error holds it
  };
  const Case cases[] = {
      {{QStringLiteral("--version")},
       0,
       QStringLiteral("korvane ") + QString::fromUtf8(kProgramVersion) + QStringLiteral("\n"),
       {}},
      {{QStringLiteral("--help")}, 0, QStringLiteral("--no-notice"), {}},
      {{QStringLiteral("-h"), QStringLiteral("--demo")}, 0, QStringLiteral("用法"), {}},
      {{QStringLiteral("--help-all")}, 2, {}, QStringLiteral("未知的选项：--help-all")},
      {{QStringLiteral("--notice-url"), QStringLiteral("ftp://x")},
       2,
       {},
       QStringLiteral("--notice-url")},
      {{QStringLiteral("电影")}, 2, {}, QStringLiteral("多余的参数")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    QProcess korvane;
    korvane.setProcessEnvironment(environment);
    korvane.start(QStringLiteral(KORVANE_APP_BIN), c.arguments);
    ASSERT_TRUE(korvane.waitForFinished(20000));
    EXPECT_EQ(korvane.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(korvane.exitCode(), c.exit_code);
    const QString out = QString::fromUtf8(korvane.readAllStandardOutput());
    const QString err = QString::fromUtf8(korvane.readAllStandardError());
    EXPECT_TRUE(out.contains(c.out)) << out.toStdString();
    EXPECT_TRUE(err.contains(c.err)) << err.toStdString();
    if (c.exit_code == 0) {
      EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    }
  }
}

}  // namespace
}  // namespace korvane
