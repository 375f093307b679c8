/*
 * Tests for download_to_file, fetch_to_memory and FileDownload, run against servers on this
 * machine. An httplib server gives ordinary answers and a 404, and an HTTPS one is trusted only
 * through its PEM. Raw servers are scripted to cut a body short, stall, stay silent, stream chunks
 * past a cap or redirect to plain http. A fixture gives each test a fresh folder under the
 * temporary directory. Checks cover the bytes on disk, the totals and byte counts reported,
 * fragments of the failure message, and that no file remains after a failure.
 */
#include "web/file_download.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "testing/local_http_server.h"
#include "testing/raw_http_server.h"

namespace korvane {
namespace {

using test_servers::closed_port;
using test_servers::LocalHttpServer;
using test_servers::LocalHttpsServer;
using test_servers::RawHttpServer;
namespace fs = std::filesystem;

// A folder of its own for each test, removed at its end.
class FileDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep the folder apart for each test and for each test
    // process running at the same time.
    dir_ = fs::temp_directory_path() /
           ("korvane_download_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clearing first means leftovers from an earlier run under the same name can neither satisfy
    // nor break a check.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const char* name = "file.part") const { return (dir_ / name).string(); }

  fs::path dir_;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// 50000 bytes cycling through every byte value, zero included (i = 37 gives 259 % 256 = 3), so a
// download that stopped at a zero byte or altered any byte would not compare equal.
const std::string kBody = [] {
  std::string body;
  for (int i = 0; i < 50000; ++i) body += static_cast<char>(i * 7 % 256);
  return body;
}();

void serve_body(httplib::Server& s) {
  s.Get("/file", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kBody, "application/octet-stream");
  });
  s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("not here", "text/plain");
  });
}

TEST_F(FileDownloadTest, WritesTheBodyAndReportsItsLength) {
  LocalHttpServer server(serve_body);
  // If the file were appended to, these bytes would come before the body and the exact comparison
  // below would fail.
  std::ofstream(path()) << "an older download";  // made anew, not appended to
  std::vector<std::int64_t> totals;
  std::atomic<std::int64_t> done{0};
  const Status status = download_to_file(
      {.url = server.url("/file")}, path(), [&](std::int64_t total) { totals.push_back(total); },
      &done);
  ASSERT_TRUE(status) << status.message();
  EXPECT_EQ(read_file(path()), kBody);
  // Exactly one element: on_total fires once, with the full length.
  EXPECT_EQ(totals, std::vector<std::int64_t>{static_cast<std::int64_t>(kBody.size())});
  EXPECT_EQ(done.load(), static_cast<std::int64_t>(kBody.size()));
}

TEST_F(FileDownloadTest, HttpsTrustsTheGivenCertificateOnly) {
  LocalHttpsServer server(serve_body);
  const Status trusted = download_to_file(
      {.url = server.url("/file"), .trusted_certificates = server.certificate_pem()}, path());
  ASSERT_TRUE(trusted) << trusted.message();
  EXPECT_EQ(read_file(path()), kBody);

  // Without trusted_certificates the system store is used, and it does not trust this test server,
  // so the download fails with the certificate message and the partial file is removed.
  const Status untrusted = download_to_file({.url = server.url("/file")}, path("other.part"));
  EXPECT_FALSE(untrusted);
  EXPECT_EQ(untrusted.message(), "站点证书无效");
  EXPECT_FALSE(fs::exists(path("other.part")));
}

// An option libcurl refuses ends the download before it starts: without the
// proxy asked for it must not go out directly.
TEST_F(FileDownloadTest, AnOptionLibcurlRefusesFailsTheDownload) {
  LocalHttpServer server(serve_body);
  // Nine million characters is more than libcurl accepts for a string option, so setting the proxy
  // fails; the message must name the option rather than the download going ahead without a proxy.
  const std::string too_long_proxy(9'000'000, 'p');
  const Status status =
      download_to_file({.url = server.url("/file"), .proxy = too_long_proxy}, path());
  EXPECT_FALSE(status);
  EXPECT_NE(status.message().find("请求无法建立"), std::string::npos) << status.message();
  EXPECT_NE(status.message().find("PROXY"), std::string::npos) << status.message();
  EXPECT_FALSE(fs::exists(path()));
}

// Every way a download can fail leaves no file behind and says why.
TEST_F(FileDownloadTest, FailuresRemoveTheFileAndSayWhy) {
  LocalHttpServer server(serve_body);
  // Promises 100000 bytes but sends 900 and closes, so the transfer ends short of its declared
  // length.
  RawHttpServer cut_short(RawHttpServer::respond_with(
      "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" +
      kBody.substr(0, 900)));
  // Headers and a few body bytes, then nothing until the client hangs up; with stall_seconds 1 the
  // stall timer ends it.
  RawHttpServer stalled([](RawHttpServer::Connection& c) {
    c.read_request();
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nfirst bytes");
    c.wait_until_closed();
  });
  RawHttpServer silent([](RawHttpServer::Connection& c) {
    c.read_request();
    c.wait_until_closed();
  });
  // No Content-Length, so the cap can act only while bytes arrive: 64 chunks of 0x1000 = 4096
  // bytes make 262144, past the 100000 cap, and the loop stops early once a send fails because the
  // client hung up.
  RawHttpServer chunked_huge([](RawHttpServer::Connection& c) {
    c.read_request();
    c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    const std::string chunk = "1000\r\n" + std::string(0x1000, 'x') + "\r\n";
    for (int i = 0; i < 64 && c.send(chunk); ++i) {
    }
    c.close();
  });
  // Redirects to the plain http server, a target that download_to_file refuses.
  RawHttpServer to_http(RawHttpServer::respond_with(
      "HTTP/1.1 302 Found\r\nLocation: " + server.url("/file") + "\r\nContent-Length: 0\r\n\r\n"));
  struct Case {
    const char* what;
    DownloadRequest request;
    const char* reason;
  };
  // Each entry pairs a request with a fragment that the failure message must contain. "declared
  // too big" fails on the 50000-byte Content-Length against a cap of 1000, and a name under
  // .invalid never resolves.
  const Case cases[] = {
      {"404", {.url = server.url("/missing")}, "HTTP 404"},
      {"cut short", {.url = cut_short.url("/file")}, "不完整"},
      {"stalled mid-body", {.url = stalled.url("/file"), .stall_seconds = 1}, "超时"},
      {"no answer", {.url = silent.url("/file"), .stall_seconds = 1}, "超时"},
      {"declared too big", {.url = server.url("/file"), .max_bytes = 1000}, "上限"},
      {"chunked past the cap", {.url = chunked_huge.url("/file"), .max_bytes = 100000}, "上限"},
      {"redirect to http", {.url = to_http.url("/file")}, "重定向到不支持的地址"},
      {"closed port",
       {.url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/file"},
       "连接被拒绝"},
      {"no such host", {.url = "http://korvane.invalid/file"}, "主机"},
      {"not an address", {.url = "ftp://127.0.0.1/file"}, "地址无效"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Status status = download_to_file(c.request, path());
    EXPECT_FALSE(status);
    EXPECT_NE(status.message().find(c.reason), std::string::npos) << status.message();
    EXPECT_FALSE(status.message().empty());
    EXPECT_FALSE(fs::exists(path()));
  }
}

// The parent folder does not exist, so the file cannot be made; the message must quote the full
// path.
TEST_F(FileDownloadTest, AFolderThatCannotHoldTheFileIsSaidSo) {
  LocalHttpServer server(serve_body);
  const std::string inside_missing = (dir_ / "no such folder" / "file.part").string();
  const Status status = download_to_file({.url = server.url("/file")}, inside_missing);
  EXPECT_FALSE(status);
  EXPECT_NE(status.message().find(inside_missing), std::string::npos) << status.message();
}

TEST_F(FileDownloadTest, FetchToMemory) {
  LocalHttpServer server(serve_body);
  std::string body;
  ASSERT_TRUE(fetch_to_memory({.url = server.url("/file")}, body));
  EXPECT_EQ(body, kBody);
  const Status missing = fetch_to_memory({.url = server.url("/missing")}, body);
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.message().find("404"), std::string::npos);
}

// The download service: its events in order, and a cancel that ends a
// stalled download at once with the file removed.
TEST_F(FileDownloadTest, ServiceReportsTotalThenFinished) {
  LocalHttpServer server(serve_body);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<FileDownload::Event, std::int64_t>> events;
  Status outcome = Status::error("not yet");
  FileDownload download;
  // The callback runs on the download's thread, so every shared variable is touched under the
  // mutex, and the waiting thread is woken on each event.
  download.start({.url = server.url("/file")}, path(),
                 [&](FileDownload::Event event, std::int64_t total, const Status& status) {
                   std::lock_guard lock(mutex);
                   events.emplace_back(event, total);
                   if (event == FileDownload::Event::kFinished) outcome = status;
                   changed.notify_all();
                 });
  std::unique_lock lock(mutex);
  // Waits up to 20 seconds for the last event to be kFinished; a timeout fails the test rather
  // than hanging it.
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] {
    return !events.empty() && events.back().first == FileDownload::Event::kFinished;
  }));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], std::make_pair(FileDownload::Event::kTotalKnown,
                                      static_cast<std::int64_t>(kBody.size())));
  EXPECT_TRUE(outcome) << outcome.message();
  EXPECT_EQ(download.bytes_done(), static_cast<std::int64_t>(kBody.size()));
}

TEST_F(FileDownloadTest, CancelEndsAStalledDownload) {
  RawHttpServer stalled([](RawHttpServer::Connection& c) {
    c.read_request();
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nfirst bytes");
    c.wait_until_closed();
  });
  std::atomic<bool> finished{false};
  std::string reason;
  FileDownload download;
  // A 60-second stall limit is far longer than the test waits, so only cancel can end this
  // download promptly.
  download.start({.url = stalled.url("/file"), .stall_seconds = 60}, path(),
                 [&](FileDownload::Event event, std::int64_t, const Status& status) {
                   if (event != FileDownload::Event::kFinished) return;
                   reason = status.message();
                   finished = true;
                 });
  // The request must reach the server before the cancel, so that the cancel interrupts the stalled
  // transfer itself.
  ASSERT_TRUE(stalled.wait_for_requests(1, std::chrono::seconds(20)));
  download.cancel();
  // cancel waits for the thread, so the callback has already run and its writes to finished and
  // reason are visible here.
  EXPECT_TRUE(finished);
  EXPECT_NE(reason.find("取消"), std::string::npos) << reason;
  EXPECT_FALSE(fs::exists(path()));
}

}  // namespace
}  // namespace korvane
