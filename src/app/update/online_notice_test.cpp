// The notice check through the main window, against notice pages and files
// served on 127.0.0.1 over HTTP and HTTPS (with the test certificate).
#include "app/update/online_notice.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

#include "app/base/enciphered_text.h"
#include "app/testing/program_folder.h"
#include "app/testing/test_support.h"
#include "app/window/main_window.h"
#include "korvane_version.h"
#include "testing/forward_proxy.h"
#include "testing/local_http_server.h"
#include "testing/raw_http_server.h"

namespace korvane {
namespace {

using test_servers::LocalHttpServer;
using test_servers::LocalHttpsServer;
using test_servers::RawHttpServer;
using testing::labelled_engines;
using testing::MessageBoxCatcher;
using testing::wait_until;

const QString kCaption = QStringLiteral("公告");
const QString kTitle = QStringLiteral("KorvaneBT资源搜索器 V") + QString::fromUtf8(kProgramVersion);

std::string sha256(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}

// A main window whose notice check reads `url`, replacing a program file of
// its own in a temporary folder; it records whether the check finished and
// whether it asked for the program to end.
class NoticeTest : public testing::ProgramFolderTest {
 protected:
  NoticeSetup setup(const std::string& url, const std::string& certificate = "") const {
    NoticeSetup notice;
    notice.enabled = true;
    notice.url = url;
    notice.trusted_certificates = certificate;
    notice.program_path = program_;
    notice.program_arguments = QStringList{QStringLiteral("--demo")};
    notice.download_stall_seconds = 1;
    return notice;
  }

  // Opens the window; the check's outcome follows in the event loop.
  MainWindow& open(NoticeSetup notice) {
    EngineSetup engine_setup;
    engine_setup.notice = std::move(notice);
    window_ = std::make_unique<MainWindow>(labelled_engines(), std::move(engine_setup));
    QObject::connect(window_->notice(), &OnlineNotice::finished, [this] { finished_ = true; });
    QObject::connect(window_.get(), &MainWindow::closed, [this] { closed_ = true; });
    return *window_;
  }

  bool wait_for_outcome() {
    return wait_until([this] { return finished_ || closed_; });
  }

  std::string page(const std::string& version, const std::string& address = "",
                   const std::string& checksum = "") const {
    return write_notice_page({true, version, "今日公告\n第二行", address, checksum},
                             notice_markers());
  }

  std::unique_ptr<MainWindow> window_;
  bool finished_ = false;
  bool closed_ = false;
};

TEST_F(NoticeTest, SameVersionShowsTheNoticeOverHttpAndHttps) {
  const std::string body = page(kProgramVersion, "https://127.0.0.1:1/k", std::string(64, 'a'));
  const auto routes = [&](httplib::Server& s) {
    s.Get("/notice", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "text/plain; charset=utf-8");
    });
  };
  LocalHttpServer plain(routes);
  LocalHttpsServer secure(routes);
  const NoticeSetup setups[] = {setup(plain.url("/notice")),
                                setup(secure.url("/notice"), secure.certificate_pem())};
  for (const NoticeSetup& notice : setups) {
    SCOPED_TRACE(notice.url);
    finished_ = false;
    MessageBoxCatcher boxes;
    MainWindow& window = open(notice);
    EXPECT_EQ(window.windowTitle(), kTitle);
    ASSERT_TRUE(wait_for_outcome());
    EXPECT_FALSE(closed_);
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("今日公告\n第二行")});
    EXPECT_EQ(boxes.captions, QStringList{kCaption});
    EXPECT_EQ(boxes.icons, QList<QMessageBox::Icon>{QMessageBox::Information});
  }
  EXPECT_EQ(program_bytes(), kOld);
}

// The announcement is shown as written: tags and '<' as they stand, every
// line kept.
TEST_F(NoticeTest, TheNoticeIsShownAsPlainText) {
  const std::string notice = "<h1>x</h1> <a href=\"https://example.org\">链接</a>\na < b";
  const std::string body =
      write_notice_page({true, kProgramVersion, notice, "", ""}, notice_markers());
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/notice", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "text/plain; charset=utf-8");
    });
  });
  MessageBoxCatcher boxes;
  open(setup(server.url("/notice")));
  ASSERT_TRUE(wait_for_outcome());
  ASSERT_EQ(boxes.shown.size(), 1);
  EXPECT_EQ(boxes.shown[0], QString::fromStdString(notice));
}

// Another version over HTTPS: the update message names it, the file is
// downloaded, checked, put in place of the program and started, and the
// program ends.
TEST_F(NoticeTest, AnotherVersionIsDownloadedCheckedPutInPlaceAndStarted) {
  std::string body;
  LocalHttpsServer server([&](httplib::Server& s) {
    s.Get("/notice", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "text/plain; charset=utf-8");
    });
    s.Get("/korvane-2.4", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(new_program_, "application/octet-stream");
    });
  });
  body = page("2.4", server.url("/korvane-2.4"), sha256(new_program_));
  MessageBoxCatcher boxes;
  open(setup(server.url("/notice"), server.certificate_pem()));
  ASSERT_TRUE(wait_for_outcome());
  EXPECT_TRUE(closed_);
  EXPECT_FALSE(finished_);
  EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("发现新版本 V2.4，现在更新。")});
  EXPECT_EQ(boxes.captions, QStringList{kCaption});
  EXPECT_EQ(program_bytes().toStdString(), new_program_);
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("KorvaneBT资源搜索器 V2.4.part"))));
  ASSERT_TRUE(wait_until([&] { return QFileInfo(marker_).size() > 0; }));
  QFile marker(marker_);
  ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
  EXPECT_EQ(marker.readAll(), "--demo\n");  // the old copy's arguments
}

// A download that fails, or a file that is no program of the announced
// version, starts nothing and leaves no file; the user is told
// why, then sees the notice, and the program goes on.
TEST_F(NoticeTest, AFailedUpdateIsSaidAndChangesNothing) {
  std::string body;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/notice", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "text/plain; charset=utf-8");
    });
    s.Get("/korvane-2.4", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(new_program_, "application/octet-stream");
    });
    s.Get("/empty", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content("", "application/octet-stream");
    });
  });
  RawHttpServer cut_short(RawHttpServer::respond_with(
      "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n#!/bin/sh\n"));
  RawHttpServer stalled(
      RawHttpServer::stall_after("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n#!/bin/sh\n"));
  struct Case {
    const char* what;
    std::string address;
    std::string checksum;
    const char* reason;
  };
  const Case cases[] = {
      {"wrong checksum", server.url("/korvane-2.4"), sha256("another file"), "校验"},
      {"empty, with its checksum", server.url("/empty"), sha256(""), "空"},
      {"cut short", cut_short.url("/korvane-2.4"), sha256(new_program_), "不完整"},
      {"404", server.url("/missing"), sha256(new_program_), "404"},
      {"stalled", stalled.url("/korvane-2.4"), sha256(new_program_), "超时"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    body = page("2.4", c.address, c.checksum);
    finished_ = false;
    MessageBoxCatcher boxes;
    open(setup(server.url("/notice")));
    ASSERT_TRUE(wait_for_outcome());
    EXPECT_FALSE(closed_);
    ASSERT_EQ(boxes.texts.size(), 3);
    EXPECT_EQ(boxes.texts[0], QStringLiteral("发现新版本 V2.4，现在更新。"));
    EXPECT_TRUE(boxes.texts[1].contains(QString::fromUtf8(c.reason)))
        << boxes.texts[1].toStdString();
    EXPECT_TRUE(boxes.texts[1].contains(QStringLiteral("V2.4"))) << boxes.texts[1].toStdString();
    EXPECT_EQ(boxes.texts[2], QStringLiteral("今日公告\n第二行"));
    EXPECT_EQ(program_bytes(), kOld);
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("KorvaneBT资源搜索器 V2.4.part"))));
  }
  EXPECT_FALSE(QFileInfo::exists(marker_));
}

// A notice page that offers V2.4 with the new program beside it, counting
// how often the program is fetched.
class UpdateOfferTest : public NoticeTest {
 protected:
  UpdateOfferTest()
      : server_([this](httplib::Server& s) {
          s.Get("/notice", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(body_, "text/plain; charset=utf-8");
          });
          s.Get("/korvane-2.4", [this](const httplib::Request&, httplib::Response& res) {
            ++downloads_;
            res.set_content(new_program_, "application/octet-stream");
          });
        }) {
    body_ = page("2.4", server_.url("/korvane-2.4"), sha256(new_program_));
  }

  std::string body_;
  std::atomic<int> downloads_{0};
  LocalHttpServer server_;
};

// Where the program's folder cannot take the new file, nothing is
// downloaded: the message says which version is available and where.
TEST_F(UpdateOfferTest, AFolderThatCannotTakeTheFileGetsTheAddressInstead) {
  NoticeSetup notice = setup(server_.url("/notice"));
  // A "folder" that is a file: no one can write into it, root included.
  notice.program_path = program_ + QStringLiteral("/korvane");
  MessageBoxCatcher boxes;
  open(notice);
  ASSERT_TRUE(wait_for_outcome());
  EXPECT_FALSE(closed_);
  ASSERT_EQ(boxes.texts.size(), 3);
  EXPECT_TRUE(boxes.texts[1].contains(QStringLiteral("V2.4"))) << boxes.texts[1].toStdString();
  EXPECT_TRUE(boxes.texts[1].contains(QString::fromStdString(server_.url("/korvane-2.4"))))
      << boxes.texts[1].toStdString();
  EXPECT_EQ(downloads_, 0);
  EXPECT_EQ(program_bytes(), kOld);
}

// A program the package manager installed only says which version to update
// to: nothing is downloaded and its file stays as it is.
TEST_F(UpdateOfferTest, APackagedProgramLeavesTheUpdateToThePackageManager) {
  NoticeSetup notice = setup(server_.url("/notice"));
  notice.self_update = false;
  MessageBoxCatcher boxes;
  open(notice);
  ASSERT_TRUE(wait_for_outcome());
  EXPECT_TRUE(finished_);
  EXPECT_FALSE(closed_);
  EXPECT_EQ(boxes.texts,
            (QStringList{QStringLiteral("发现新版本 V2.4。请通过软件包管理器更新到 V2.4。"),
                         QStringLiteral("今日公告\n第二行")}));
  EXPECT_EQ(downloads_, 0);
  EXPECT_EQ(program_bytes(), kOld);
}

// No end marker, a failed request, a refused connection: no box at all, and
// the title is set all the same.
TEST_F(NoticeTest, NoEndMarkerOrNoAnswerShowsNothing) {
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/unfinished", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content("[版本]2.4\n[公告]半截公告", "text/plain; charset=utf-8");
    });
  });
  std::string closed_port;
  {
    RawHttpServer gone(RawHttpServer::respond_with(""));
    closed_port = gone.url("/notice");
  }
  for (const std::string& url : {server.url("/unfinished"), server.url("/missing"), closed_port}) {
    SCOPED_TRACE(url);
    finished_ = false;
    MessageBoxCatcher boxes;
    MainWindow& window = open(setup(url));
    EXPECT_EQ(window.windowTitle(), kTitle);
    ASSERT_TRUE(wait_for_outcome());
    EXPECT_FALSE(closed_);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
    EXPECT_EQ(window.windowTitle(), kTitle);
  }
}

// A notice address whose host is a placeholder, as the built-in one is until
// it is given a host, is never asked for, not even through a proxy: the
// check ends at once with nothing shown.
TEST_F(NoticeTest, APlaceholderHostIsNeverLookedUp) {
  test_servers::ForwardProxy proxy;
  for (const char* url :
       {"https://notice.korvane.invalid/notice.txt", "http://NOTICE.EXAMPLE.INVALID.:8080/n"}) {
    SCOPED_TRACE(url);
    finished_ = false;
    MessageBoxCatcher boxes;
    NoticeSetup notice = setup(url);
    notice.proxy = proxy.address();
    MainWindow& window = open(notice);
    EXPECT_FALSE(window.notice()->running());
    ASSERT_TRUE(wait_for_outcome());
    EXPECT_FALSE(closed_);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
    EXPECT_EQ(window.windowTitle(), kTitle);
  }
  EXPECT_TRUE(proxy.requests().empty());
}

// The window works while the notice request stalls, and closing it ends the
// request.
TEST_F(NoticeTest, TheWindowWorksWhileTheRequestStalls) {
  RawHttpServer stalled([](RawHttpServer::Connection& c) {
    c.read_request();
    c.wait_until_closed();
  });
  MessageBoxCatcher boxes;
  MainWindow& window = open(setup(stalled.url("/notice")));
  EXPECT_EQ(window.windowTitle(), kTitle);
  window.show();
  ASSERT_TRUE(stalled.wait_for_requests(1, std::chrono::seconds(20)));
  // Events are handled meanwhile: a timer fires, a box opens and closes.
  bool fired = false;
  QTimer::singleShot(0, [&] { fired = true; });
  ASSERT_TRUE(wait_until([&] { return fired; }));
  window.start_search();  // the hint is no keyword: it says so in a box
  EXPECT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(window.notice()->running());
  EXPECT_FALSE(finished_);
  window_.reset();  // ends and joins the request
}

// The demo sites' notice page names this version: its text is shown.
TEST_F(NoticeTest, TheDemoNoticeIsShown) {
  const std::string body = demo_notice_page(QString::fromUtf8(kProgramVersion));
  const NoticePage read = read_notice_page(body, notice_markers());
  EXPECT_EQ(notice_action(read, kProgramVersion, "http://127.0.0.1:1/notice.txt"),
            NoticeAction::kShowNotice);
  EXPECT_NE(read.notice.find("演示"), std::string::npos);
}

}  // namespace
}  // namespace korvane
