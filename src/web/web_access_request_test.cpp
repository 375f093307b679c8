// What web_access() sends: header lines, methods and bodies, request targets,
// credentials and proxies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "testing/forward_proxy.h"
#include "testing/local_http_server.h"
#include "testing/raw_http_server.h"
#include "web/web_access.h"

namespace korvane {
namespace {

using ::korvane::test_servers::ForwardProxy;
using ::korvane::test_servers::header_value;
using ::korvane::test_servers::LocalHttpServer;
using ::korvane::test_servers::RawHttpServer;
using ::korvane::test_servers::request_head_lines;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kOk[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

// The default header lines web_access() is expected to add, in the order they appear when the
// caller supplies none. The DefaultHeaders cases list them in exactly this sequence, leaving out
// any the caller's text already names.
const std::string kUserAgent =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";
const std::string kAccept = "Accept: text/html, application/xhtml+xml, */*";
const std::string kEncoding = "Accept-Encoding: gbk, GB2312";
const std::string kLanguage = "Accept-Language: zh-cn";
const std::string kType = "Content-Type: application/x-www-form-urlencoded";
const std::string kCache = "Cache-Control: no-cache";

// Sends `request` to a server answering "ok" at `path` (unless request.url is
// set) and returns the request as the server received it.
std::string request_received(WebRequest request, std::string_view path = "/") {
  // A new server for each call, so requests() holds only what this one call sent.
  RawHttpServer server(RawHttpServer::respond_with(kOk));
  // A caller that sets url keeps it; otherwise the request goes to this server at `path`.
  if (request.url.empty()) request.url = server.url(path);
  WebResponse response;
  web_access(request, &response);
  // Checked here so that a failed exchange shows up even when the caller inspects only the request
  // text.
  EXPECT_EQ(response.status_text, "200 OK");
  std::vector<std::string> requests = server.requests();
  // When nothing arrived, this gives an empty string, which header_lines turns into an empty
  // vector, so callers see a mismatch instead of reading past the end.
  return requests.empty() ? "" : requests.front();
}

// The header lines of a request, without the request line and the lines the
// transport adds (Host, Content-Length).
std::vector<std::string> header_lines(std::string_view request) {
  // request_head_lines splits the request head into lines, with the request line first.
  std::vector<std::string> lines = request_head_lines(request);
  // Host and Content-Length depend on the port and the body, not on the header-building rules
  // under test, so they are removed before comparing.
  std::erase_if(lines, [](const std::string& line) {
    return line.starts_with("Host:") || line.starts_with("Content-Length:");
  });
  // This drops the request line (e.g. "GET / HTTP/1.1"), which erase_if left alone because it
  // starts with the verb. The emptiness check covers a request that never arrived.
  if (!lines.empty()) lines.erase(lines.begin());
  return lines;
}

// One DefaultHeaders case: the caller's header text, an optional cookie string, and every header
// line expected on the wire, in sending order.
struct HeaderCase {
  const char* name;
  std::string extra_headers;
  const char* cookies;  // nullptr: not supplied
  // Exact order matters: ElementsAreArray compares position by position.
  std::vector<std::string> expected;
};

// Makes gtest print the case name on failure instead of a byte dump of the struct.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class DefaultHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(DefaultHeaders, AreAppendedInOrderUnlessTheTextHasThem) {
  const HeaderCase& c = GetParam();
  WebRequest request;
  request.extra_headers = c.extra_headers;
  // The cookie string must outlive the call because request.cookies holds only its address.
  // Mapping nullptr to "no pointer" lets empty_cookies_add_no_line test a supplied but empty
  // string separately from none.
  std::string cookies = c.cookies != nullptr ? c.cookies : "";
  if (c.cookies != nullptr) request.cookies = &cookies;
  EXPECT_THAT(header_lines(request_received(request)), ElementsAreArray(c.expected));
}

// Read together, the cases show the rules. Caller lines come first. The defaults follow in fixed
// order, minus any whose name occurs anywhere in the caller's text. The Cookie line built from
// request.cookies goes last, unless the caller wrote one. For example, in several_lines_first
// "Accept" is present, so kAccept is left out.
INSTANTIATE_TEST_SUITE_P(
    WebAccess, DefaultHeaders,
    ::testing::Values(
        HeaderCase{
            "none_given", "", nullptr, {kUserAgent, kAccept, kEncoding, kLanguage, kType, kCache}},
        HeaderCase{"user_agent_given",
                   "User-Agent: korvane",
                   nullptr,
                   {"User-Agent: korvane", kAccept, kEncoding, kLanguage, kType, kCache}},
        HeaderCase{"search_ignores_letter_case",
                   "accept-language: en",
                   nullptr,
                   {"accept-language: en", kUserAgent, kAccept, kEncoding, kType, kCache}},
        // The content-type search keeps letter case; the default line then
        // replaces the caller's line of the same name.
        HeaderCase{"lower_case_content_type",
                   "content-type: text/plain",
                   nullptr,
                   {kUserAgent, kAccept, kEncoding, kLanguage, kType, kCache}},
        HeaderCase{"content_type_given",
                   "Content-Type: text/plain",
                   nullptr,
                   {"Content-Type: text/plain", kUserAgent, kAccept, kEncoding, kLanguage, kCache}},
        HeaderCase{
            "several_lines_first",
            "X-One: 1\r\nAccept: text/plain",
            nullptr,
            {"X-One: 1", "Accept: text/plain", kUserAgent, kEncoding, kLanguage, kType, kCache}},
        HeaderCase{
            "search_covers_the_whole_text",
            "X-Note: Accept-Encoding: none",
            nullptr,
            {"X-Note: Accept-Encoding: none", kUserAgent, kAccept, kLanguage, kType, kCache}},
        HeaderCase{"later_line_of_same_name_wins",
                   "X-A: 1\r\nx-a: 2",
                   nullptr,
                   {"x-a: 2", kUserAgent, kAccept, kEncoding, kLanguage, kType, kCache}},
        HeaderCase{"empty_value_is_sent",
                   "X-Empty: ",
                   nullptr,
                   {"X-Empty:", kUserAgent, kAccept, kEncoding, kLanguage, kType, kCache}},
        HeaderCase{"cookie_line_last",
                   "",
                   "a=1; b=2",
                   {kUserAgent, kAccept, kEncoding, kLanguage, kType, kCache, "Cookie: a=1; b=2"}},
        HeaderCase{"empty_cookies_add_no_line",
                   "",
                   "",
                   {kUserAgent, kAccept, kEncoding, kLanguage, kType, kCache}},
        HeaderCase{"caller_cookie_line_wins",
                   "cookie: z=9",
                   "a=1",
                   {"cookie: z=9", kUserAgent, kAccept, kEncoding, kLanguage, kType, kCache}}),
    [](const auto& info) { return std::string(info.param.name); });

// post_data is what the caller hands over. verb is the first word of the request line the server
// must see, and body_sent is what must follow the blank line.
struct MethodCase {
  const char* name;
  HttpMethod method;
  std::string post_data;
  std::string verb;
  std::string body_sent;
};

// Shows the case name in gtest failure messages.
void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.name; }

class Methods : public ::testing::TestWithParam<MethodCase> {};

TEST_P(Methods, SendTheirVerbAndBody) {
  const MethodCase& c = GetParam();
  WebRequest request;
  request.method = c.method;
  request.post_data = c.post_data;
  std::string received = request_received(request, "/m");
  // Stops before [0] is read from the head of a request that never arrived.
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(request_head_lines(received)[0], c.verb + " /m HTTP/1.1");
  // The body is everything after the first CR LF CR LF. Even with a zero byte or 100000 bytes, it
  // must arrive whole and unchanged.
  EXPECT_EQ(received.substr(received.find("\r\n\r\n") + 4), c.body_sent);
  // header_value gives an empty string when the line is absent, so this requires that no Expect
  // header is sent with any method or body.
  EXPECT_EQ(header_value(received, "Expect"), "");
  // Checked only for POST and PUT, where even an empty body must be announced, as "0".
  if (c.verb == "POST" || c.verb == "PUT") {
    EXPECT_EQ(header_value(received, "Content-Length"), std::to_string(c.body_sent.size()));
  }
}

// seven_is_get and negative_is_get cast numbers outside the named methods, showing that such
// values are sent as GET. get_with_body shows that a GET still carries post_data.
INSTANTIATE_TEST_SUITE_P(
    WebAccess, Methods,
    ::testing::Values(MethodCase{"get", HttpMethod::kGet, "", "GET", ""},
                      MethodCase{"post", HttpMethod::kPost, "a=1&b=2", "POST", "a=1&b=2"},
                      MethodCase{"post_with_zero_byte", HttpMethod::kPost, std::string("a\0b", 3),
                                 "POST", std::string("a\0b", 3)},
                      MethodCase{"post_large_body", HttpMethod::kPost, std::string(100000, 'x'),
                                 "POST", std::string(100000, 'x')},
                      MethodCase{"post_empty", HttpMethod::kPost, "", "POST", ""},
                      MethodCase{"head", HttpMethod::kHead, "", "HEAD", ""},
                      MethodCase{"put", HttpMethod::kPut, "x", "PUT", "x"},
                      MethodCase{"put_empty", HttpMethod::kPut, "", "PUT", ""},
                      MethodCase{"get_with_body", HttpMethod::kGet, "q=1", "GET", "q=1"},
                      MethodCase{"seven_is_get", static_cast<HttpMethod>(7), "", "GET", ""},
                      MethodCase{"negative_is_get", static_cast<HttpMethod>(-1), "", "GET", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebAccess, HeadReturnsHeadersAndNoText) {
  // The server announces 1000 body bytes but sends none. A HEAD answer has no body, so the call
  // must succeed with empty text and keep the announced length in the headers.
  RawHttpServer server(RawHttpServer::respond_with(
      "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n"));
  WebRequest request{.url = server.url("/"), .method = HttpMethod::kHead};
  WebResponse response;
  EXPECT_EQ(web_access(request, &response), "");
  EXPECT_EQ(response.error_code, 0);
  EXPECT_EQ(response.status_text, "200 OK");
  EXPECT_THAT(response.returned_headers, HasSubstr("Content-Length: 1000\r\n"));
}

TEST(WebAccess, RequestTargetComesFromTheAddress) {
  RawHttpServer server(RawHttpServer::respond_with(kOk));
  // Built by hand so the cases can vary the letter case of the scheme and everything after the
  // port.
  std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  // Each address with the request line it must produce. A missing path becomes "/", the query
  // stays, percent escapes pass through untouched, the part after # is not sent, and an upper-case
  // scheme is accepted.
  struct {
    std::string url;
    std::string request_line;
  } cases[] = {
      {base, "GET / HTTP/1.1"},
      // The query of a path-less address is kept.
      {base + "?b=1", "GET /?b=1 HTTP/1.1"},
      {base + "/a?b=1", "GET /a?b=1 HTTP/1.1"},
      {base + "/a/%E4%B8%AD?k=%D6%D0", "GET /a/%E4%B8%AD?k=%D6%D0 HTTP/1.1"},
      {base + "/a#part", "GET /a HTTP/1.1"},
      {"HTTP://127.0.0.1:" + std::to_string(server.port()) + "/up", "GET /up HTTP/1.1"},
  };
  // All cases hit the same server, so its requests() list holds them in this order. The index
  // pairing below relies on that.
  for (const auto& c : cases) {
    WebRequest request{.url = c.url};
    WebResponse response;
    EXPECT_EQ(web_access(request, &response), "ok") << c.url << " " << response.status_text;
  }
  std::vector<std::string> received = server.requests();
  // Any extra or missing request would shift the pairing by index, so the count is asserted first.
  ASSERT_EQ(received.size(), std::size(cases));
  for (size_t i = 0; i < received.size(); ++i) {
    EXPECT_EQ(request_head_lines(received[i])[0], cases[i].request_line) << cases[i].url;
    // Host carries the port as well as the address.
    EXPECT_EQ(header_value(received[i], "Host"), "127.0.0.1:" + std::to_string(server.port()));
  }
}

TEST(WebAccess, SendsBasicCredentialsOnlyWhenBothAreGiven) {
  // Only the first request has both fields non-empty. For the other two, the empty result from
  // header_value means no Authorization line was sent at all.
  WebRequest both{.user_name = "user", .password = "pa:ss"};
  EXPECT_EQ(header_value(request_received(both), "Authorization"), "Basic dXNlcjpwYTpzcw==");
  WebRequest user_only{.user_name = "user"};
  EXPECT_EQ(header_value(request_received(user_only), "Authorization"), "");
  WebRequest password_only{.password = "pass"};
  EXPECT_EQ(header_value(request_received(password_only), "Authorization"), "");
}

TEST(WebAccess, GoesThroughTheProxyWithItsCredentials) {
  // Set by the origin's handler before it answers, so it holds the received User-Agent once
  // web_access returns.
  std::string origin_saw;
  LocalHttpServer origin([&](httplib::Server& server) {
    server.Get("/p", [&](const httplib::Request& req, httplib::Response& res) {
      origin_saw = req.get_header_value("User-Agent");
      res.set_content("via proxy", "text/plain");
    });
  });
  ForwardProxy proxy;
  // Only proxy credentials are given, so the proxy, not the origin, is expected to receive an
  // authorisation line.
  WebRequest request{.url = origin.url("/p?q=1"),
                     .proxy = proxy.address(),
                     .proxy_user_name = "pu",
                     .proxy_password = "pp"};
  WebResponse response;
  EXPECT_EQ(web_access(request, &response), "via proxy") << response.status_text;
  ASSERT_EQ(proxy.requests().size(), 1u);
  // Through a plain-HTTP proxy, the request line carries the full address, query included, instead
  // of only the path.
  EXPECT_EQ(proxy.requests()[0].request_line, "GET " + origin.url("/p?q=1") + " HTTP/1.1");
  EXPECT_EQ(proxy.requests()[0].proxy_authorization, "Basic cHU6cHA=");
  // The default User-Agent still reaches the origin through the proxy. The substr strips
  // "User-Agent: " from kUserAgent to leave only the value.
  EXPECT_EQ(origin_saw, kUserAgent.substr(std::string_view("User-Agent: ").size()));
}

TEST(WebAccess, SendsProxyCredentialsOnlyWhenBothAreGiven) {
  LocalHttpServer origin([](httplib::Server& server) {
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("ok", "text/plain");
    });
  });
  ForwardProxy proxy;
  // Only proxy_user_name is set, so no Proxy-Authorization may be sent. This mirrors the
  // Authorization rule for user_name and password.
  WebRequest request{.url = origin.url("/"), .proxy = proxy.address(), .proxy_user_name = "pu"};
  EXPECT_EQ(web_access(request), "ok");
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].proxy_authorization, "");
}

TEST(WebAccess, TunnelsHttpsThroughTheProxy) {
  ForwardProxy proxy;  // refuses every tunnel
  // The host is under .invalid, so it cannot be resolved. The request line can only reach the test
  // through the proxy, with port 443 filled in because the address names none.
  WebRequest request{.url = "https://korvane.invalid/x", .proxy = proxy.address()};
  WebResponse response;
  EXPECT_EQ(web_access(request, &response), "");
  // A refused tunnel ends with empty text and kWebNoConnection, not an HTTP status.
  EXPECT_EQ(response.error_code, kWebNoConnection);
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].request_line, "CONNECT korvane.invalid:443 HTTP/1.1");
}

// Sets environment variables for one scope, then restores them.
class ScopedEnvironment {
 public:
  // Records each variable's earlier value, or nullopt if it was unset, before overwriting it. The
  // destructor can then choose between restoring and removing.
  explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
      // The final argument 1 makes setenv replace an existing value.
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  // Walks the saved entries in constructor order. Variables that were absent before are unset, not
  // set to an empty value.
  ~ScopedEnvironment() {
    for (const auto& [name, old] : saved_) {
      if (old) {
        setenv(name.c_str(), old->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  // One entry for each name passed in, in the order given.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(WebAccess, IgnoresProxySettingsOfTheEnvironment) {
  ForwardProxy proxy;
  // Both proxy variables point at the proxy. Since the request does not set
  // proxy_from_environment, none of these may route it.
  ScopedEnvironment environment({{"http_proxy", "http://" + proxy.address()},
                                 {"all_proxy", "http://" + proxy.address()},
                                 {"no_proxy", "127.0.0.1,localhost"}});
  // WebRequest{} leaves url empty, so request_received sends it to its own server.
  EXPECT_THAT(request_received(WebRequest{}), HasSubstr("GET / HTTP/1.1"));
  EXPECT_TRUE(proxy.requests().empty());

  LocalHttpServer origin([](httplib::Server& server) {
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("ok", "text/plain");
    });
  });
  // A proxy named in the request is still used while the variables are set, and the proxy sees
  // exactly one request.
  WebRequest named{.url = origin.url("/"), .proxy = proxy.address()};
  EXPECT_EQ(web_access(named), "ok");
  EXPECT_EQ(proxy.requests().size(), 1u);
}

// With no proxy of its own, a request may take the environment's, as other
// tools do; no_proxy exempts hosts from it.
TEST(WebAccess, TakesTheEnvironmentsProxyWhenAsked) {
  ForwardProxy proxy;
  LocalHttpServer origin([](httplib::Server& server) {
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("ok", "text/plain");
    });
  });
  // proxy_from_environment is the only switch. The same request object is reused in the three
  // scopes below, and the proxy's request count carries over between them.
  WebRequest request{.url = origin.url("/"), .proxy_from_environment = true};
  {
    // An empty no_proxy exempts nothing, so the request goes through http_proxy with the full
    // address as its target.
    ScopedEnvironment environment({{"http_proxy", "http://" + proxy.address()}, {"no_proxy", ""}});
    EXPECT_EQ(web_access(request), "ok");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].request_line, "GET " + origin.url("/") + " HTTP/1.1");
  }
  {
    ScopedEnvironment environment(
        {{"http_proxy", "http://" + proxy.address()}, {"no_proxy", "127.0.0.1,localhost"}});
    // no_proxy now lists the origin's host, so the request goes direct and the proxy's count stays
    // at 1.
    EXPECT_EQ(web_access(request), "ok");
    EXPECT_EQ(proxy.requests().size(), 1u);
  }
  // A proxy of its own wins over the environment's.
  ForwardProxy own;
  ScopedEnvironment environment({{"http_proxy", "http://" + proxy.address()}, {"no_proxy", ""}});
  request.proxy = "http://" + own.address();
  EXPECT_EQ(web_access(request), "ok");
  EXPECT_EQ(own.requests().size(), 1u);
  // Still 1, from the first scope: the environment's proxy saw nothing new.
  EXPECT_EQ(proxy.requests().size(), 1u);
}

TEST(WebAccess, SendsNoCookieOfAnEarlierCall) {
  // This reply sets a cookie. Passing a cookies pointer only on the first call shows whether
  // web_access keeps cookies anywhere besides the caller's string.
  RawHttpServer server(RawHttpServer::respond_with(
      "HTTP/1.1 200 OK\r\nSet-Cookie: sid=1; Path=/\r\nContent-Length: 2\r\n\r\nok"));
  std::string cookies;
  WebRequest request{.url = server.url("/"), .cookies = &cookies};
  EXPECT_EQ(web_access(request), "ok");
  // The Set-Cookie line is reduced to name=value, with the attributes dropped.
  EXPECT_EQ(cookies, "sid=1");
  EXPECT_EQ(web_access(WebRequest{.url = server.url("/")}), "ok");
  ASSERT_EQ(server.requests().size(), 2u);
  // The second call has no cookies pointer, so nothing from the first reply may appear in its
  // request.
  EXPECT_THAT(server.requests()[1], Not(HasSubstr("sid=1")));
}

}  // namespace
}  // namespace korvane
