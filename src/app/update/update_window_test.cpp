#include "app/update/update_window.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

#include "app/testing/program_folder.h"
#include "app/testing/test_support.h"
#include "testing/local_http_server.h"
#include "testing/raw_http_server.h"

namespace korvane {
namespace {

using test_servers::LocalHttpServer;
using test_servers::RawHttpServer;
using testing::wait_until;

TEST(UpdateWindow, ProgressAsShown) {
  struct Case {
    std::int64_t done;
    std::int64_t total;
    int label;
    int bar;
  };
  const Case cases[] = {
      {0, 0, 0, 0},              // the total is not known yet
      {500, 0, 0, 0},            //
      {0, 1000, 0, 0},           //
      {500, 1000, 50, 50},       // half
      {999, 1000, 99, 99},       //
      {99995, 100000, 99, 100},  // 99.995 rounds to 100.00 for the bar only
      {99994, 100000, 99, 99},   //
      {1000, 1000, 100, 100},    //
      {1500, 1000, 100, 100},    // more than announced
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpdateWindow::label_percent(c.done, c.total), c.label) << c.done << "/" << c.total;
    EXPECT_EQ(UpdateWindow::bar_position(c.done, c.total), c.bar) << c.done << "/" << c.total;
  }
}

// A folder with a program file of the old version, and the new one as a
// server hands it out: the stand-in, which records its arguments.
class UpdateWindowTest : public testing::ProgramFolderTest {
 protected:
  UpdateTarget target(const std::string& url, const std::string& body) const {
    UpdateTarget t;
    t.version = QStringLiteral("2.4");
    t.checksum = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(body), QCryptographicHash::Sha256)
            .toHex());
    t.download.url = url;
    t.download.stall_seconds = 1;
    t.program_path = program_;
    t.arguments = {QStringLiteral("--demo")};
    return t;
  }
};

TEST_F(UpdateWindowTest, DownloadsChecksPutsInPlaceAndStarts) {
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/korvane", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(new_program_, "application/octet-stream");
    });
  });
  UpdateWindow window(target(server.url("/korvane"), new_program_));
  EXPECT_EQ(window.part_path(), dir_.filePath(QStringLiteral("KorvaneBT资源搜索器 V2.4.part")));
  EXPECT_EQ(window.exec(), QDialog::Accepted);
  EXPECT_EQ(window.outcome(), UpdateWindow::Outcome::kStarted) << window.failure().toStdString();
  EXPECT_EQ(program_bytes().toStdString(), new_program_);
  EXPECT_FALSE(QFileInfo::exists(window.part_path()));
  EXPECT_FALSE(QFileInfo::exists(old_program_path(program_)));
  ASSERT_TRUE(wait_until([&] { return QFileInfo(marker_).size() > 0; }));
  QFile marker(marker_);
  ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
  EXPECT_EQ(marker.readAll(), "--demo\n");
}

// Whatever goes wrong, the old program stays byte for byte, nothing is
// started and no part file is left; failure() says why. A file that matches
// its checksum but is no whole program of the announced version is refused
// too.
TEST_F(UpdateWindowTest, FailedDownloadsChangeNothing) {
  const std::string truncated = new_program_.substr(0, 9000);
  const std::string text = "<html>404 Not Found</html>\n";
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/korvane", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(new_program_, "application/octet-stream");
    });
    s.Get("/empty", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content("", "application/octet-stream");
    });
    s.Get("/truncated", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(truncated, "application/octet-stream");
    });
    s.Get("/text", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(text, "text/html");
    });
  });
  RawHttpServer cut_short(RawHttpServer::respond_with(
      "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n#!/bin/sh\n"));
  RawHttpServer stalled(
      RawHttpServer::stall_after("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n#!/bin/sh\n"));
  struct Case {
    const char* what;
    UpdateTarget target;
    const char* reason;
  };
  UpdateTarget wrong_sum = target(server.url("/korvane"), "another file");
  UpdateTarget other_version = target(server.url("/korvane"), new_program_);
  other_version.version = QStringLiteral("2.5");
  const Case cases[] = {
      {"wrong checksum", wrong_sum, "校验"},
      {"empty, with its checksum", target(server.url("/empty"), ""), "空"},
      {"truncated, with its checksum", target(server.url("/truncated"), truncated), "出错"},
      {"text, with its checksum", target(server.url("/text"), text),
       "不是能在这台电脑上运行的程序"},
      {"another version", other_version, "不是公告写的 V2.5"},
      {"cut short", target(cut_short.url("/korvane"), new_program_), "不完整"},
      {"404", target(server.url("/gone"), new_program_), "404"},
      {"stalled", target(stalled.url("/korvane"), new_program_), "超时"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpdateWindow window(c.target);
    EXPECT_EQ(window.exec(), QDialog::Rejected);
    EXPECT_EQ(window.outcome(), UpdateWindow::Outcome::kFailed);
    EXPECT_TRUE(window.failure().contains(QString::fromUtf8(c.reason)))
        << window.failure().toStdString();
    EXPECT_FALSE(QFileInfo::exists(window.part_path()));
    EXPECT_FALSE(QFileInfo::exists(old_program_path(program_)));
    EXPECT_EQ(program_bytes(), kOld);
  }
  EXPECT_FALSE(QFileInfo::exists(marker_));
}

// A new program that cannot be started after the swap gives way to the old
// one again.
TEST_F(UpdateWindowTest, ANewProgramThatCannotStartIsReplacedByTheOldOne) {
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/korvane", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(new_program_, "application/octet-stream");
    });
  });
  UpdateTarget t = target(server.url("/korvane"), new_program_);
  QByteArray tried;
  t.start = [&](const QString& path, const QStringList&) {
    QFile started(path);
    if (started.open(QIODevice::ReadOnly)) tried = started.readAll();
    return Status::error("无法启动新版本 " + path.toStdString());
  };
  UpdateWindow window(t);
  EXPECT_EQ(window.exec(), QDialog::Rejected);
  EXPECT_EQ(window.outcome(), UpdateWindow::Outcome::kNotStarted);
  EXPECT_TRUE(window.failure().contains(QStringLiteral("已放回原来的程序")))
      << window.failure().toStdString();
  EXPECT_EQ(tried.toStdString(), new_program_);
  EXPECT_EQ(program_bytes(), kOld);
  EXPECT_FALSE(QFileInfo::exists(old_program_path(program_)));
  EXPECT_FALSE(QFileInfo::exists(window.part_path()));
  EXPECT_FALSE(QFileInfo::exists(marker_));
}

// Half the bytes read "50% " and put the bar at 50; Esc then ends the
// download and removes its file.
TEST_F(UpdateWindowTest, ShowsProgressAndEscEndsTheDownload) {
  const std::string half(5000, 'x');
  RawHttpServer half_then_stall([&](RawHttpServer::Connection& c) {
    c.read_request();
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + half);
    c.wait_until_closed();
  });
  UpdateTarget t = target(half_then_stall.url("/korvane"), new_program_);
  t.download.stall_seconds = 60;
  UpdateWindow window(t);
  window.show();
  auto* label = window.findChild<QLabel*>(QStringLiteral("透明标签1"));
  auto* bar = window.findChild<QProgressBar*>(QStringLiteral("进度条1"));
  ASSERT_NE(label, nullptr);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(wait_until([&] { return label->text() == QStringLiteral("50% "); }))
      << label->text().toStdString();
  EXPECT_EQ(bar->value(), 50);
  EXPECT_TRUE(QFileInfo::exists(window.part_path()));

  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&window, &escape);
  EXPECT_EQ(window.outcome(), UpdateWindow::Outcome::kCancelled);
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(QFileInfo::exists(window.part_path()));
  EXPECT_EQ(program_bytes(), kOld);
}

}  // namespace
}  // namespace korvane
