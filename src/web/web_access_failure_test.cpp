// How web_access() fails: unusable addresses, unreachable hosts, bad header
// text, missing or broken responses, time-outs, the body cap and cancelling.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "testing/forward_proxy.h"
#include "testing/local_http_server.h"
#include "testing/raw_http_server.h"
#include "testing/socks5_proxy.h"
#include "web/web_access.h"

namespace korvane {
namespace {

using ::korvane::test_servers::closed_port;
using ::korvane::test_servers::ForwardProxy;
using ::korvane::test_servers::LocalHttpServer;
using ::korvane::test_servers::LocalHttpsServer;
using ::korvane::test_servers::RawHttpServer;
using ::korvane::test_servers::Socks5Proxy;
using ::testing::HasSubstr;

using Connection = RawHttpServer::Connection;

// A response whose every field reads "keep", to show which fields a call wrote.
WebResponse kept_response() {
  // Every field that a call could write gets a sentinel ("keep", status_code 1), so expect_failure
  // can show which fields a failed call touched; error_code is left at 0 because every call writes
  // it anyway.
  return WebResponse{.returned_cookies = "keep",
                     .returned_headers = "keep",
                     .location = "keep",
                     .status_text = "keep",
                     .response_bytes = "keep",
                     .status_code = 1};
}

// Checks that a call failed with `code` and wrote nothing but its error.
void expect_failure(const std::string& page, const WebResponse& response, int code) {
  // Checks the header's contract for codes 700 to 713: the page is "", error_code and status_text
  // agree with web_error_text, and every sentinel from kept_response is still in place.
  EXPECT_EQ(page, "");
  EXPECT_EQ(response.error_code, code);
  EXPECT_EQ(response.status_text, web_error_text(code));
  EXPECT_EQ(response.returned_cookies, "keep");
  EXPECT_EQ(response.returned_headers, "keep");
  EXPECT_EQ(response.location, "keep");
  EXPECT_EQ(response.response_bytes, "keep");
  EXPECT_EQ(response.status_code, 1);
}

TEST(WebAccessFailure, ErrorTextsAreTheNumberedOnes) {
  EXPECT_EQ(web_error_text(700), "700 当前系统不支持WinHttp服务!");
  EXPECT_EQ(web_error_text(701), "701 解析URL地址失败!");
  EXPECT_EQ(web_error_text(702), "702 创建WinHttp会话失败!");
  EXPECT_EQ(web_error_text(703), "703 创建WinHttp连接失败!");
  EXPECT_EQ(web_error_text(704), "704 创建WinHttp请求失败!");
  EXPECT_EQ(web_error_text(705), "705 设置超时时间失败!");
  // 706 is missing from the WebError enum, so it is no failure code and its text must be empty.
  EXPECT_EQ(web_error_text(706), "");
  EXPECT_EQ(web_error_text(707), "707 设置代理凭证失败!");
  EXPECT_EQ(web_error_text(708), "708 禁止自动设置Cookies失败!");
  EXPECT_EQ(web_error_text(709), "709 重定向设置失败!");
  EXPECT_EQ(web_error_text(710), "710 设置协议头失败!");
  EXPECT_EQ(web_error_text(711), "711 发送请求失败!");
  EXPECT_EQ(web_error_text(712), "712 服务器未响应!");
  EXPECT_EQ(web_error_text(713), "713 读取数据失败!");
}

TEST(WebAccessFailure, UnusableAddresses) {
  // Each address must fail with 701 before any connection: no scheme, a scheme other than http or
  // https, no host, an open IPv6 bracket, a raw space, a CR LF that would inject a header, and an
  // embedded NUL.
  const std::string addresses[] = {
      "",
      "not a url",
      "127.0.0.1/x",
      "ftp://127.0.0.1/",
      "file:///etc/passwd",
      "http://",
      "http://[::1",
      "http://127.0.0.1/a b",
      "http://127.0.0.1/a\r\nX-Injected: 1",
      std::string("http://127.0.0.1/a\0b", 20),
  };
  for (const std::string& url : addresses) {
    WebResponse response = kept_response();
    std::string page = web_access(WebRequest{.url = url}, &response);
    SCOPED_TRACE(url);
    expect_failure(page, response, kWebBadUrl);
  }
}

TEST(WebAccessFailure, UnreachableHosts) {
  // A port with nothing listening and a host in the reserved .invalid domain both end as 703; the
  // two-second time-out keeps a slow resolver from stretching the test.
  const std::string addresses[] = {
      "http://127.0.0.1:" + std::to_string(closed_port()) + "/",
      "http://korvane.invalid/",
  };
  for (const std::string& url : addresses) {
    WebResponse response = kept_response();
    std::string page = web_access(WebRequest{.url = url, .timeout_seconds = 2}, &response);
    SCOPED_TRACE(url);
    expect_failure(page, response, kWebNoConnection);
  }
}

TEST(WebAccessFailure, UntrustedCertificateIs703) {
  std::atomic<bool> served{false};
  // The handler never runs because the handshake fails on the certificate, so `served` staying
  // false shows that no request went out over an unverified connection.
  LocalHttpsServer server([&](httplib::Server& s) {
    s.Get("/", [&](const httplib::Request&, httplib::Response& res) {
      served = true;
      res.set_content("secret", "text/plain");
    });
  });
  WebResponse response = kept_response();
  expect_failure(web_access(WebRequest{.url = server.url("/")}, &response), response,
                 kWebNoConnection);
  EXPECT_FALSE(served);
}

TEST(WebAccessFailure, UnreachableProxy) {
  RawHttpServer origin(RawHttpServer::respond_with("HTTP/1.1 200 OK\r\n\r\n"));
  // With an unreachable proxy the call fails 703, and the origin's zero connection count shows
  // there is no fallback to a direct connection.
  WebRequest request{.url = origin.url("/"), .proxy = "127.0.0.1:" + std::to_string(closed_port())};
  WebResponse response = kept_response();
  expect_failure(web_access(request, &response), response, kWebNoConnection);
  EXPECT_EQ(origin.connections_accepted(), 0);
}

// libcurl reports a refused connection alike for a proxy and for a site:
// the words say which refused, and a site that refuses behind a proxy is
// still the site's fault.
TEST(WebAccessFailure, AProxyThatRefusesIsToldFromASiteThatRefuses) {
  const std::string closed = std::to_string(closed_port());
  RawHttpServer origin(RawHttpServer::respond_with("HTTP/1.1 200 OK\r\n\r\n"));
  Socks5Proxy socks("me", "pw");
  ForwardProxy http_proxy;
  const std::string socks_at = "127.0.0.1:" + std::to_string(socks.port());
  struct Case {
    const char* name;
    WebRequest request;
    const char* reason;
    bool proxy_failed;
  };
  // Each case pairs a request with the expected failure_reason and proxy_failed flag; only the
  // proxy's own failures set the flag, while a refusal by the site behind a working proxy does
  // not.
  const Case cases[] = {
      {"no proxy, the site refuses",
       {.url = "http://127.0.0.1:" + closed + "/"},
       "连接被拒绝或主机不可达",
       false},
      {"an http proxy refuses",
       {.url = origin.url("/"), .proxy = "127.0.0.1:" + closed},
       "代理拒绝连接",
       true},
      {"a socks5 proxy refuses",
       {.url = origin.url("/"), .proxy = "socks5h://me:pw@127.0.0.1:" + closed},
       "代理拒绝连接",
       true},
      {"the site refuses behind a socks5 proxy",
       {.url = "http://127.0.0.1:" + closed + "/", .proxy = "socks5://me:pw@" + socks_at},
       "连接被拒绝或主机不可达",
       false},
      {"a socks5 proxy refuses the login",
       {.url = origin.url("/"), .proxy = "socks5://me:wrong@" + socks_at},
       "代理拒绝了登录：用户名或密码错误",
       true},
      {"an http proxy refuses the tunnel",
       {.url = "https://127.0.0.1:" + closed + "/", .proxy = http_proxy.address()},
       "代理无法连接站点（HTTP 502）",
       true},
  };
  for (const Case& c : cases) {
    WebResponse response;
    web_access(c.request, &response);
    EXPECT_NE(response.error_code, 0) << c.name;
    EXPECT_EQ(response.failure_reason, c.reason) << c.name;
    EXPECT_EQ(response.proxy_failed, c.proxy_failed) << c.name;
  }
  // Across all six cases the origin was never reached, including the case where the proxy refused
  // the login.
  EXPECT_EQ(origin.connections_accepted(), 0);
  // The proxy of the environment counts the same.
  ::setenv("http_proxy", ("http://127.0.0.1:" + closed).c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  WebResponse response;
  web_access({.url = origin.url("/"), .proxy_from_environment = true}, &response);
  EXPECT_EQ(response.failure_reason, "代理拒绝连接");
  ::setenv("no_proxy", "localhost, .127.0.0.1", 1);
  web_access({.url = "http://127.0.0.1:" + closed + "/", .proxy_from_environment = true},
             &response);
  EXPECT_EQ(response.failure_reason, "连接被拒绝或主机不可达");
  EXPECT_FALSE(response.proxy_failed);
  ::unsetenv("http_proxy");
  ::unsetenv("no_proxy");
}

// A value libcurl refuses fails the step that sets it, before any
// connection; the thread's next request is not held back by it.
TEST(WebAccessFailure, RefusedOptionsFailTheirStep) {
  RawHttpServer server(
      RawHttpServer::respond_with("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
  // Nine million characters go past libcurl's length limit on a text option, so the option fails
  // to be set, not the connection.
  const std::string too_long(9'000'000, 'x');  // past libcurl's limit on a text option
  struct Case {
    const char* what;
    WebRequest request;
    int code;
  };
  // A refused proxy option fails as 704 and a refused server or proxy credential as 707; both
  // carry the same failure_reason.
  const Case cases[] = {
      {"proxy", {.url = server.url("/"), .proxy = too_long}, kWebNoRequest},
      {"user name",
       {.url = server.url("/"), .user_name = too_long, .password = "p"},
       kWebNoCredentials},
      {"proxy password",
       {.url = server.url("/"), .proxy_user_name = "u", .proxy_password = too_long},
       kWebNoCredentials},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int connections = server.connections_accepted();
    WebResponse response = kept_response();
    expect_failure(web_access(c.request, &response), response, c.code);
    EXPECT_EQ(response.failure_reason, "请求无法建立");
    // The connection count stays the same because the option fails before connecting; the plain
    // request that follows on the same thread succeeds, so the thread's reused handle does not
    // keep the refused value.
    EXPECT_EQ(server.connections_accepted(), connections);
    EXPECT_EQ(web_access(WebRequest{.url = server.url("/")}), "ok");
  }
}

TEST(WebAccessFailure, MalformedHeaderText) {
  RawHttpServer server(RawHttpServer::respond_with("HTTP/1.1 200 OK\r\n\r\n"));
  // The five texts are: no colon, an empty name, a blank inside the name, and a lone LF or a lone
  // CR splitting a line. Each must fail 710 before connecting, as the zero connection count after
  // the loop shows.
  for (const char* extra : {"NoColon", ": no name", "X A: 1", "X-A: 1\nX-B: 2", "X-A: 1\rX-B"}) {
    WebResponse response = kept_response();
    std::string page =
        web_access(WebRequest{.url = server.url("/"), .extra_headers = extra}, &response);
    SCOPED_TRACE(extra);
    expect_failure(page, response, kWebBadHeaders);
  }
  EXPECT_EQ(server.connections_accepted(), 0);
}

TEST(WebAccessFailure, EmptyLinesInHeaderTextAreSkipped) {
  RawHttpServer server(
      RawHttpServer::respond_with("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
  // The blank line between the two headers and the trailing CR LF are both dropped rather than
  // rejected, and X-A and X-B reach the server as adjacent lines.
  WebRequest request{.url = server.url("/"), .extra_headers = "X-A: 1\r\n\r\nX-B: 2\r\n"};
  EXPECT_EQ(web_access(request), "ok");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_THAT(server.requests()[0], HasSubstr("\r\nX-A: 1\r\nX-B: 2\r\n"));
}

// Server behaviours, each reading the request first.
void close_without_answer(Connection& c) { c.read_request(); }

// A reply that does not begin with a status line counts as no response (712), not as a broken
// body.
void answer_no_http(Connection& c) {
  c.read_request();
  c.send("garbage\r\n\r\n");
}

void stall_before_answer(Connection& c) {
  c.read_request();
  // The connection is held open until the client gives up after its one-second stall time-out and
  // closes it.
  c.wait_until_closed();
}

void stall_inside_headers(Connection& c) {
  c.read_request();
  // The header block stops partway through a field name and then stalls, so no complete header
  // block ever arrives.
  c.send("HTTP/1.1 200 OK\r\nContent-Le");
  c.wait_until_closed();
}

void close_inside_headers(Connection& c) {
  c.read_request();
  // The connection closes before the empty line that ends the header block, so the headers stay
  // incomplete even though every line sent is whole.
  c.send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n");
}

// A redirect's body is not the final body: a stall there means no response.
void stall_in_followed_redirect(Connection& c) {
  c.read_request();
  // The redirect promises 9 body bytes but sends 3 and stalls; because the redirect is followed,
  // the final response's headers never arrive and the result is 712, not 713.
  c.send("HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 9\r\n\r\nmov");
  c.wait_until_closed();
}

// The head promises 100 bytes, but the handlers below send only "part", so the body always breaks
// off after 4 bytes.
constexpr char kPartialHead[] =
    "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nLocation: /next\r\nContent-Length: 100\r\n\r\n";
// The chunked head is followed by one complete 4-byte chunk and then a size line that is cut off.
constexpr char kChunkedHead[] =
    "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nLocation: /next\r\n"
    "Transfer-Encoding: chunked\r\n\r\n";

void close_mid_body(Connection& c) {
  c.read_request();
  c.send(kPartialHead);
  c.send("part");
}

void stall_mid_body(Connection& c) {
  // The server sends the same partial body as close_mid_body and then keeps the socket open, so
  // the client ends the read on its stall time-out rather than on a close.
  close_mid_body(c);
  c.wait_until_closed();
}

void close_mid_chunks(Connection& c) {
  c.read_request();
  c.send(kChunkedHead);
  c.send("4\r\npart\r\n1");
}

struct BrokenServer {
  const char* name;
  void (*handler)(Connection&);
};

// googletest prints a parameter through PrintTo, so a failing case shows its name instead of raw
// bytes.
void PrintTo(const BrokenServer& c, std::ostream* os) { *os << c.name; }

std::string case_name(const ::testing::TestParamInfo<BrokenServer>& info) {
  return info.param.name;
}

class NoResponse : public ::testing::TestWithParam<BrokenServer> {};

TEST_P(NoResponse, Is712) {
  RawHttpServer server(GetParam().handler);
  WebResponse response = kept_response();
  // The one-second time-out bounds the stalling cases; the closing cases fail as soon as the
  // socket closes.
  std::string page =
      web_access(WebRequest{.url = server.url("/"), .timeout_seconds = 1}, &response);
  expect_failure(page, response, kWebNoResponse);
}

INSTANTIATE_TEST_SUITE_P(
    WebAccess, NoResponse,
    ::testing::Values(BrokenServer{"closes_without_answer", close_without_answer},
                      BrokenServer{"answers_no_http", answer_no_http},
                      BrokenServer{"stalls_before_answer", stall_before_answer},
                      BrokenServer{"stalls_inside_headers", stall_inside_headers},
                      BrokenServer{"closes_inside_headers", close_inside_headers},
                      BrokenServer{"stalls_in_followed_redirect", stall_in_followed_redirect}),
    case_name);

class BrokenBody : public ::testing::TestWithParam<BrokenServer> {};

// The body read so far still gives headers, cookies and page text; the status
// text is the response's.
TEST_P(BrokenBody, Is713WithThePartialPage) {
  RawHttpServer server(GetParam().handler);
  // A default WebResponse is used here because a 713 body break writes the headers, cookies,
  // location and bytes, and the test checks those fields directly.
  WebResponse response;
  std::string page =
      web_access(WebRequest{.url = server.url("/"), .timeout_seconds = 1}, &response);
  EXPECT_EQ(page, "part");
  EXPECT_EQ(response.error_code, kWebReadFailed);
  // status_text keeps the response's own "200 OK", while error_code alone carries the 713.
  EXPECT_EQ(response.status_text, "200 OK");
  EXPECT_EQ(response.response_bytes, "part");
  // "a=1; Path=/" is reduced to its name=value piece, with the attributes dropped.
  EXPECT_EQ(response.returned_cookies, "a=1");
  EXPECT_EQ(response.location, "/next");
}

INSTANTIATE_TEST_SUITE_P(WebAccess, BrokenBody,
                         ::testing::Values(BrokenServer{"closes_mid_body", close_mid_body},
                                           BrokenServer{"stalls_mid_body", stall_mid_body},
                                           BrokenServer{"closes_mid_chunks", close_mid_chunks}),
                         case_name);

TEST(WebAccessFailure, ConnectionResetWhileSendingIs711) {
  RawHttpServer server([](Connection& c) {
    // The server reads at most 1 KiB of a 32 MiB upload and then returns; the socket closes with
    // unread data and resets, and the client's send fails as 711 while most of the body is still
    // unsent.
    char head[1024];
    ::recv(c.fd(), head, sizeof head, 0);  // closing with unread bytes resets
  });
  WebRequest request{
      .url = server.url("/"), .method = HttpMethod::kPost, .post_data = std::string(32 << 20, 'x')};
  WebResponse response = kept_response();
  expect_failure(web_access(request, &response), response, kWebSendFailed);
}

TEST(WebAccessFailure, SlowButSteadyBodyIsNoTimeout) {
  RawHttpServer server([](Connection& c) {
    c.read_request();
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n");
    // The four bytes come 400 ms apart, 1.6 s in all against a one-second time-out. No gap reaches
    // a second, so timeout_seconds limits stalls, not the length of the transfer.
    for (char byte : std::string("slow")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      c.send(std::string(1, byte));
    }
  });
  WebResponse response;
  EXPECT_EQ(web_access(WebRequest{.url = server.url("/"), .timeout_seconds = 1}, &response),
            "slow");
  EXPECT_EQ(response.error_code, 0);
}

// A site that trickles a byte at a time never stalls, but the request still
// ends at its total deadline: headers still coming are no response, a body
// still coming keeps what arrived.
TEST(WebAccessFailure, TricklingEndsAtTheTotalDeadline) {
  auto trickle = [](Connection& c, const std::string& text) {
    for (char byte : text) {
      // The trickle stops as soon as a send fails, which is once the client has hung up at its
      // deadline.
      if (!c.send(std::string(1, byte))) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  };
  RawHttpServer body([&](Connection& c) {
    c.read_request();
    // At 200 ms a byte the remaining 996 bytes would take about 199 s; the two-second total
    // deadline cuts the read as 713 "超时", after "head" and a few x's have arrived.
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nhead");
    trickle(c, std::string(996, 'x'));
  });
  RawHttpServer headers([&](Connection& c) {
    c.read_request();
    // The header block is never completed within the deadline, so this request ends as 712.
    trickle(c, "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(500, 'y'));
  });
  WebResponse response;
  const auto start = std::chrono::steady_clock::now();
  const std::string page =
      web_access(WebRequest{.url = body.url("/"), .timeout_seconds = 1, .total_timeout_seconds = 2},
                 &response);
  EXPECT_EQ(response.error_code, kWebReadFailed);
  EXPECT_EQ(response.failure_reason, "超时");
  EXPECT_TRUE(page.starts_with("headxx")) << page;
  EXPECT_EQ(response.status_code, 200);

  web_access(WebRequest{.url = headers.url("/"), .timeout_seconds = 1, .total_timeout_seconds = 2},
             &response);
  EXPECT_EQ(response.error_code, kWebNoResponse);
  // Not a speed goal: the bound only shows that neither request waited for
  // the whole trickle (200 s and 100 s).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

struct CapCase {
  const char* name;
  bool chunked;
  size_t max_body_bytes;
  int error_code;
};

void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }

class BodyCap : public ::testing::TestWithParam<CapCase> {};

// The server sends 1000 bytes. With a cap of 150, kept = min(1000, 150) = 150, and the result is
// 713 with exactly 150 bytes; with a cap of 1000, the whole body is kept and no error is raised,
// because a body exactly at the cap does not exceed it.
TEST_P(BodyCap, StopsALargerBodyAfterTheCap) {
  const CapCase& c = GetParam();
  const std::string body(1000, 'x');
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/", [&](const httplib::Request&, httplib::Response& res) {
      if (!c.chunked) return res.set_content(body, "text/plain");
      res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
        // The chunked variant writes ten 100-byte chunks, so a cap of 150 falls inside the second
        // chunk, and the kept text must still stop at exactly 150 bytes.
        for (size_t i = 0; i < body.size(); i += 100) sink.write(body.data() + i, 100);
        sink.done();
        return true;
      });
    });
  });
  WebRequest request{.url = server.url("/"), .max_body_bytes = c.max_body_bytes};
  WebResponse response;
  std::string page = web_access(request, &response);
  size_t kept = std::min(body.size(), c.max_body_bytes);
  EXPECT_EQ(response.error_code, c.error_code);
  EXPECT_EQ(response.status_text, "200 OK");
  EXPECT_EQ(response.response_bytes, body.substr(0, kept));
  EXPECT_EQ(page, body.substr(0, kept));
}

INSTANTIATE_TEST_SUITE_P(WebAccess, BodyCap,
                         ::testing::Values(CapCase{"length_over_cap", false, 150, kWebReadFailed},
                                           CapCase{"chunked_over_cap", true, 150, kWebReadFailed},
                                           CapCase{"length_at_cap", false, 1000, 0},
                                           CapCase{"chunked_at_cap", true, 1000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sets `flag` once `ready` returns true, checking every 10 ms.
std::jthread set_when(std::atomic<bool>* flag, std::function<bool()> ready) {
  // The jthread's destructor asks it to stop and then joins it, so the helper ends with the test.
  // The flag is set even when the loop ends by that stop request.
  return std::jthread([flag, ready = std::move(ready)](std::stop_token stop) {
    while (!stop.stop_requested() && !ready()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *flag = true;
  });
}

// Cancelling ends a stalled call long before its 60-second time-out.
constexpr auto kWellBeforeTimeout = std::chrono::seconds(30);

TEST(WebAccessCancel, AbortsAStallBeforeTheAnswerAs712) {
  RawHttpServer server([](Connection& c) {
    c.read_request();
    c.wait_until_closed();
  });
  std::atomic<bool> cancel{false};
  // The cancel is raised only once the server has logged the request, so it hits while the client
  // waits for headers and must yield 712 well before the 60-second time-out.
  std::jthread canceller = set_when(&cancel, [&] { return !server.requests().empty(); });
  WebResponse response = kept_response();
  auto start = std::chrono::steady_clock::now();
  std::string page = web_access(
      WebRequest{.url = server.url("/"), .timeout_seconds = 60, .cancel = &cancel}, &response);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kWellBeforeTimeout);
  expect_failure(page, response, kWebNoResponse);
}

TEST(WebAccessCancel, AbortsAStallMidBodyAs713WithoutOutputs) {
  std::atomic<bool> body_sent{false};
  RawHttpServer server([&](Connection& c) {
    c.read_request();
    c.send(kPartialHead);
    c.send("part");
    body_sent = true;
    c.wait_until_closed();
  });
  std::atomic<bool> cancel{false};
  // The extra second after the body is sent lets the client read "part". The cancel then falls
  // mid-body: the result is 713, but unlike a broken body, no outputs are written and the page is
  // "".
  std::jthread canceller = set_when(&cancel, [&] {
    // Give the client a moment to read what was sent.
    if (body_sent) std::this_thread::sleep_for(std::chrono::seconds(1));
    return body_sent.load();
  });
  WebResponse response = kept_response();
  auto start = std::chrono::steady_clock::now();
  std::string page = web_access(
      WebRequest{.url = server.url("/"), .timeout_seconds = 60, .cancel = &cancel}, &response);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kWellBeforeTimeout);
  expect_failure(page, response, kWebReadFailed);
}

// A body waits for its bytes while another holds the budget: the wait does
// not count against the whole request's deadline (the body arrives whole
// after more than its two seconds), and a cancel ends it as a cancel.
TEST(WebAccessCancel, ABodyWaitingForItsBytesKeepsItsDeadlineAndEndsAtACancel) {
  const std::string body(3 * ByteBudget::kStep, 'x');
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "text/plain");
    });
  });
  for (const bool cancelled : {false, true}) {
    // The budget holds a single step and `other` takes all of it, so the body's hold must wait in
    // grow_to until `ender` releases it after 3 s, which is longer than the 2-second total
    // deadline.
    ByteBudget budget(ByteBudget::kStep);
    ByteBudget::Hold other(&budget);
    ASSERT_TRUE(other.grow_to(ByteBudget::kStep, nullptr));
    ByteBudget::Hold hold(&budget);
    std::atomic<bool> cancel{false};
    std::jthread ender([&] {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      // In the cancelled round the flag is set before the release, so the waiting grow_to sees the
      // cancel, and the call ends as a cancel with nothing written.
      if (cancelled) cancel = true;
      other.release();
    });
    WebResponse response = kept_response();
    const std::string page = web_access(WebRequest{.url = server.url("/"),
                                                   .timeout_seconds = 1,
                                                   .total_timeout_seconds = 2,
                                                   .cancel = &cancel,
                                                   .body_hold = &hold},
                                        &response);
    if (cancelled) {
      expect_failure(page, response, kWebReadFailed);
      EXPECT_EQ(response.failure_reason, "已取消");
    } else {
      EXPECT_EQ(response.error_code, 0) << response.failure_reason;
      EXPECT_EQ(page.size(), body.size());
      // The finished body's bytes were taken from the caller's hold, which the caller keeps as
      // long as it keeps the page.
      EXPECT_GE(hold.bytes(), body.size());
    }
  }
}

TEST(WebAccessCancel, AlreadySetFlagMakesNoConnection) {
  RawHttpServer server(RawHttpServer::respond_with("HTTP/1.1 200 OK\r\n\r\n"));
  std::atomic<bool> cancel{true};
  WebResponse response = kept_response();
  // A flag that is already set stops the call before it connects, and the call reports 712 because
  // no headers arrived.
  std::string page = web_access(WebRequest{.url = server.url("/"), .cancel = &cancel}, &response);
  expect_failure(page, response, kWebNoResponse);
  EXPECT_EQ(server.connections_accepted(), 0);
}

TEST(WebAccessFailure, ACallAfterAFailureStartsAfresh) {
  RawHttpServer server(
      RawHttpServer::respond_with("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
  WebResponse failed;
  // On the same thread, a failed connection (703) and then bad header text ("bad" has no colon,
  // giving 710) leave the next plain request unaffected.
  web_access(WebRequest{.url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/"}, &failed);
  ASSERT_EQ(failed.error_code, kWebNoConnection);
  web_access(WebRequest{.url = server.url("/"), .extra_headers = "bad"}, &failed);
  ASSERT_EQ(failed.error_code, kWebBadHeaders);
  WebResponse response;
  EXPECT_EQ(web_access(WebRequest{.url = server.url("/")}, &response), "ok");
  EXPECT_EQ(response.error_code, 0);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// What went wrong, in words a user understands, never the numbered texts.
TEST(WebAccessFailure, SaysWhatWentWrongInTheUsersWords) {
  RawHttpServer stalled([](Connection& c) { stall_before_answer(c); });
  struct {
    std::string url;
    int timeout;
    const char* reason;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(closed_port()) + "/", 5, "连接被拒绝或主机不可达"},
      {"http://korvane-failure-test.invalid/", 5, "找不到主机名"},
      {"ftp://127.0.0.1/", 5, "地址无效"},
      {stalled.url("/"), 1, "超时"},
  };
  for (const auto& c : cases) {
    WebResponse response;
    web_access(WebRequest{.url = c.url, .timeout_seconds = c.timeout}, &response);
    EXPECT_NE(response.error_code, 0) << c.url;
    EXPECT_EQ(response.failure_reason, c.reason) << c.url;
    // No reason may carry the library name that several numbered texts contain, which shows
    // failure_reason is not taken from web_error_text.
    EXPECT_EQ(response.failure_reason.find("WinHttp"), std::string::npos);
  }
}

}  // namespace
}  // namespace korvane
