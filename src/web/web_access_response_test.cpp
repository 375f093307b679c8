// What web_access() makes of a response: status text, header block, cookies,
// location, redirects and the page text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "testing/local_http_server.h"
#include "testing/raw_http_server.h"
#include "web/web_access.h"

namespace korvane {
namespace {

using ::korvane::test_servers::LocalHttpServer;
using ::korvane::test_servers::RawHttpServer;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Performs one GET against a server that answers with `raw` and closes.
std::string fetch(std::string raw, WebResponse* response, WebRequest request = {}) {
  // A new server for each call, sending the reply exactly as written, so unusual heads reach the
  // client unaltered.
  RawHttpServer server(RawHttpServer::respond_with(std::move(raw)));
  // Any url in `request` is replaced. Other fields, such as cookies or disable_redirects, pass
  // through as the caller set them.
  request.url = server.url("/");
  return web_access(request, response);
}

TEST(WebAccessResponse, GivesStatusHeadersAndBodyOfAnyStatus) {
  WebResponse response;
  std::string page = fetch(
      "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nX-A: 1\r\nConnection: close\r\n\r\ngone",
      &response);
  EXPECT_EQ(page, "gone");
  EXPECT_EQ(response.error_code, 0);
  // A 404 is still a result, not an error: error_code stays 0 and the page text is returned.
  EXPECT_EQ(response.status_text, "404 Not Found");
  EXPECT_EQ(response.status_code, 404);
  // returned_headers is the whole head, from the status line through the closing blank line.
  EXPECT_EQ(response.returned_headers,
            "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nX-A: 1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(response.response_bytes, "gone");
}

TEST(WebAccessResponse, BodyIsNotDecodedByTheTransport) {
  // Bytes labelled gzip by Content-Encoding must come back exactly as received, not unpacked.
  std::string compressed("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  WebResponse response;
  fetch("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 10\r\n\r\n" + compressed,
        &response);
  EXPECT_EQ(response.error_code, 0);
  EXPECT_EQ(response.response_bytes, compressed);
}

TEST(WebAccessResponse, HeaderLinesEndInCrLfWhateverTheServerSent) {
  WebResponse response;
  // The server ends its lines with a bare LF. The head is rebuilt with CR LF while the line
  // contents stay the same.
  EXPECT_EQ(fetch("HTTP/1.0 200 OK\nContent-Length: 2\nX-A: 1\n\nok", &response), "ok");
  EXPECT_EQ(response.status_text, "200 OK");
  EXPECT_EQ(response.returned_headers, "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nX-A: 1\r\n\r\n");
}

TEST(WebAccessResponse, StatusTextWithoutReason) {
  WebResponse response;
  // With no reason phrase, status_text is only the code.
  fetch("HTTP/1.1 204\r\n\r\n", &response);
  EXPECT_EQ(response.status_text, "204");
  EXPECT_EQ(response.status_code, 204);
}

struct CookieCase {
  const char* name;
  std::string header_lines;  // each ending in CR LF
  std::string returned_cookies;
};

void PrintTo(const CookieCase& c, std::ostream* os) { *os << c.name; }

class SetCookieLines : public ::testing::TestWithParam<CookieCase> {};

TEST_P(SetCookieLines, GiveNameValuePieces) {
  const CookieCase& c = GetParam();
  // "stale" is preset to show the field is replaced on every call, and emptied when no Set-Cookie
  // line arrives.
  WebResponse response{.returned_cookies = "stale"};
  fetch("HTTP/1.1 200 OK\r\n" + c.header_lines + "Content-Length: 2\r\n\r\nok", &response);
  EXPECT_EQ(response.returned_cookies, c.returned_cookies);
  // Both checks are case-sensitive. They fail on any spelling other than the normalised
  // "Set-Cookie", such as set-cookie or SET-COOKIE.
  EXPECT_THAT(response.returned_headers, Not(HasSubstr("et-cookie")));
  EXPECT_THAT(response.returned_headers, Not(HasSubstr("SET-COOKIE")));
}

// Each Set-Cookie line adds its text up to the first semicolon. Full-width spaces around the value
// are trimmed like ASCII ones, and GBK bytes come back as the characters in the expected column.
INSTANTIATE_TEST_SUITE_P(
    WebAccess, SetCookieLines,
    ::testing::Values(CookieCase{"none", "X-A: 1\r\n", ""},
                      CookieCase{"attributes_dropped_any_case",
                                 "set-cookie: sid=abc; Path=/; HttpOnly\r\nSet-Cookie: lang=zh\r\n",
                                 "sid=abc; lang=zh"},
                      CookieCase{"upper_case_full_width_spaces", "SET-COOKIE:\u3000a=1\u3000 \r\n",
                                 "a=1"},
                      CookieCase{"value_up_to_first_semicolon", "Set-Cookie: a=1;b=2\r\n", "a=1"},
                      CookieCase{"gbk_value", "Set-Cookie: name=\xD6\xD0\xCE\xC4; path=/\r\n",
                                 "name=\u4E2D\u6587"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebAccessResponse, SetCookieNamesAreNormalisedInTheHeaderBlock) {
  WebResponse response;
  // Set-Cookie names are rewritten in the head while the values, attributes included, are kept as
  // sent.
  fetch("HTTP/1.1 200 OK\r\nset-cookie: a=1; Path=/\r\nSET-Cookie: b=2\r\n\r\n", &response);
  EXPECT_EQ(response.returned_headers,
            "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\n\r\n");
}

TEST(WebAccessResponse, MergesResponseCookiesIntoSuppliedOnes) {
  std::string cookies = "lang=en; old=1; gone=1";
  WebRequest request{.cookies = &cookies};
  WebResponse response;
  fetch(
      "HTTP/1.1 200 OK\r\nSet-Cookie: lang=zh; Path=/\r\nSet-Cookie: gone=deleted\r\n"
      "Set-Cookie: n=a b; Path=/\r\nContent-Length: 0\r\n\r\n",
      &response, request);
  // A returned name replaces the supplied one (lang), a value of "deleted" removes the name
  // (gone), and the space inside "a b" is dropped. Here the merged names come out in alphabetical
  // order.
  EXPECT_EQ(cookies, "lang=zh; n=ab; old=1");
  // returned_cookies holds only this reply's pieces, in arrival order, joined by ";" without a
  // space, and includes gone=deleted.
  EXPECT_EQ(response.returned_cookies, "lang=zh;gone=deleted;n=ab");
}

TEST(WebAccessResponse, LocationIsTheLastLocationLine) {
  WebResponse response{.location = "keep"};
  // With redirects off, the 302 is the final answer. Of two Location lines in any letter case, the
  // later one wins.
  WebRequest request{.disable_redirects = true};
  fetch("HTTP/1.1 302 Found\r\nLocation: /one\r\nlocation: /two\r\nContent-Length: 0\r\n\r\n",
        &response, request);
  EXPECT_EQ(response.location, "/two");

  WebResponse without{.location = "keep"};
  fetch("HTTP/1.1 200 OK\r\nX-Location: /x\r\nContent-Length: 0\r\n\r\n", &without);
  // X-Location does not count, and with no Location line the caller's value is left as it was.
  EXPECT_EQ(without.location, "keep");
}

// One server for all redirect tests. /r moves to /final with a cookie and a body, /loop points to
// itself, and /ftp points to a non-HTTP scheme.
class Redirects : public ::testing::Test {
 protected:
  LocalHttpServer server_{[](httplib::Server& server) {
    server.Get("/r", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/final");
      res.set_header("Set-Cookie", "hop=1");
      res.set_content("moved", "text/plain");
    });
    server.Get("/final", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("done", "text/plain");
    });
    server.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/loop");
    });
    server.Get("/ftp", [](const httplib::Request&, httplib::Response& res) {
      res.status = 301;
      res.set_header("Location", "ftp://127.0.0.1/x");
    });
  }};
};

TEST_F(Redirects, AreFollowedToTheFinalResponse) {
  WebRequest request{.url = server_.url("/r")};
  WebResponse response{.location = "keep"};
  EXPECT_EQ(web_access(request, &response), "done");
  EXPECT_EQ(response.status_text, "200 OK");
  // After following, every response field describes /final only. The hop's cookie is in neither
  // the head nor returned_cookies, and location keeps the caller's value because /final sends
  // none.
  EXPECT_THAT(response.returned_headers, StartsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_THAT(response.returned_headers, Not(HasSubstr("hop=1")));
  EXPECT_EQ(response.returned_cookies, "");
  EXPECT_EQ(response.location, "keep");
}

TEST_F(Redirects, WhenDisabledGiveTheRedirectResponse) {
  WebRequest request{.url = server_.url("/r"), .disable_redirects = true};
  WebResponse response;
  // With redirects off, the 302's own body becomes the page text, and its Location and cookie are
  // reported.
  EXPECT_EQ(web_access(request, &response), "moved");
  EXPECT_EQ(response.status_text, "302 Found");
  EXPECT_EQ(response.status_code, 302);
  EXPECT_EQ(response.location, "/final");
  EXPECT_EQ(response.returned_cookies, "hop=1");
}

TEST_F(Redirects, EndlessOrToOtherSchemesFail) {
  for (const char* path : {"/loop", "/ftp"}) {
    WebRequest request{.url = server_.url(path)};
    WebResponse response;
    // Both a self-redirect and a jump to another scheme end with empty text, kWebNoResponse and
    // this fixed status text, not an HTTP status.
    EXPECT_EQ(web_access(request, &response), "") << path;
    EXPECT_EQ(response.error_code, kWebNoResponse) << path;
    EXPECT_EQ(response.status_text, "712 服务器未响应!") << path;
  }
}

TEST(WebAccessResponse, CallsOnManyThreadsAtOnceKeepTheirOwnAnswers) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get("/n", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Set-Cookie", "n=" + req.get_param_value("i"));
      res.set_content(req.get_param_value("i"), "text/plain");
    });
  });
  // One list per thread, so no two threads push to the same vector.
  std::vector<std::string> mismatches[5];
  {
    // jthreads join when this block ends, so every list is complete before the checks below.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 5; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 10; ++i) {
          // Ids of the form t*100+i are distinct across threads (thread 2, call 3 gives 203), so
          // an answer crossed between concurrent calls shows up as a mismatch.
          std::string id = std::to_string(t * 100 + i);
          WebResponse response;
          std::string page = web_access(WebRequest{.url = server.url("/n?i=" + id)}, &response);
          if (page != id || response.returned_cookies != "n=" + id) {
            mismatches[t].push_back(id + ": " + page + " " + response.status_text);
          }
        }
      });
    }
  }
  for (const auto& list : mismatches) EXPECT_THAT(list, ::testing::IsEmpty());
}

struct PageCase {
  const char* name;
  std::string content_type;
  std::string body;
  std::string page;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class PageText : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageText, IsTheBodyDecodedInItsCharset) {
  const PageCase& c = GetParam();
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(c.body, c.content_type);
    });
  });
  WebResponse response;
  // The returned text is the body decoded, while response_bytes keeps the raw bytes and
  // content_type keeps the header value as sent.
  EXPECT_EQ(web_access(WebRequest{.url = server.url("/")}, &response), c.page);
  EXPECT_EQ(response.response_bytes, c.body);
  EXPECT_EQ(response.content_type, c.content_type);
}

// The charset comes from the Content-Type header, else from a meta declaration in the body, else
// GBK is assumed. A zero byte survives decoding.
INSTANTIATE_TEST_SUITE_P(
    WebAccess, PageText,
    ::testing::Values(
        PageCase{"gbk_without_declaration", "text/html", "<p>\xD6\xD0\xCE\xC4</p>",
                 "<p>\u4E2D\u6587</p>"},
        PageCase{"declared_big5", "text/html", "<meta charset=\"big5\"><p>\xA4\xA4\xA4\xE5</p>",
                 "<meta charset=\"big5\"><p>\u4E2D\u6587</p>"},
        // The default charset (GBK) would read these bytes as other characters.
        PageCase{"utf8_by_the_header_alone", "text/html; charset=utf-8", "<p>\u4E2D\u6587</p>",
                 "<p>\u4E2D\u6587</p>"},
        PageCase{"zero_byte_kept", "text/html", std::string("a\0b", 3), std::string("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

// An HTTP date `seconds` from now, in the preferred form (IMF-fixdate).
std::string http_date_from_now(int seconds) {
  // time_t counts seconds, so adding `seconds` moves the moment forward by that many.
  const std::time_t at = std::time(nullptr) + seconds;
  std::tm parts{};
  // HTTP dates are in GMT. gmtime_r fills the caller's struct, so concurrent callers do not share
  // a buffer.
  gmtime_r(&at, &parts);
  char text[64];
  // %a and %b give English day and month names in the C locale, which a program uses until it
  // changes its locale.
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

TEST(WebAccessResponse, RetryAfterIsReadInSeconds) {
  struct Case {
    std::string header_lines;  // each ending in CR LF
    int at_least;
    int at_most;
  };
  // A whole number of seconds is taken as is, and one too large for its type is capped at
  // kMaxRetryAfterSeconds. A date gives the seconds until it, or 0 once past, in either date form.
  // Unreadable, negative or absent values give -1. The 30-second date allows 28 to 31 because
  // seconds tick while the case runs.
  const Case cases[] = {
      {"Retry-After: 120\r\n", 120, 120},
      {"retry-after:7 \r\n", 7, 7},
      {"Retry-After: 0\r\n", 0, 0},
      {"Retry-After: 99999999999999999999\r\n", kMaxRetryAfterSeconds, kMaxRetryAfterSeconds},
      {"Retry-After: " + http_date_from_now(30) + "\r\n", 28, 31},
      {"Retry-After: Wed, 21 Oct 2015 07:28:00 GMT\r\n", 0, 0},   // past
      {"Retry-After: Sunday, 06-Nov-94 08:49:37 GMT\r\n", 0, 0},  // an older date form
      {"Retry-After: soon\r\n", -1, -1},
      {"Retry-After: -5\r\n", -1, -1},
      {"X-Retry-After: 5\r\n", -1, -1},
      {"", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header_lines);
    // 99 is preset so that an expected -1 proves the field was reset rather than left alone.
    WebResponse response{.retry_after_seconds = 99};
    fetch("HTTP/1.1 429 Too Many Requests\r\n" + c.header_lines + "Content-Length: 0\r\n\r\n",
          &response);
    EXPECT_EQ(response.status_code, 429);
    EXPECT_GE(response.retry_after_seconds, c.at_least);
    EXPECT_LE(response.retry_after_seconds, c.at_most);
  }
}

TEST(WebAccessResponse, ContentTypeIsTheLastLineTrimmed) {
  WebResponse response{.content_type = "stale"};
  fetch(
      "HTTP/1.1 200 OK\r\ncontent-type:text/plain\r\nContent-Type:  text/html;charset=UTF-8 "
      "\r\nContent-Length: 2\r\n\r\nok",
      &response);
  // Of two Content-Type lines, in any letter case, the later wins. Spaces around its value are
  // trimmed, while the text inside stays as sent.
  EXPECT_EQ(response.content_type, "text/html;charset=UTF-8");

  WebResponse without{.content_type = "stale"};
  fetch("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", &without);
  // Without the header, the field is emptied, unlike location, which keeps the caller's value.
  EXPECT_EQ(without.content_type, "");
}

}  // namespace
}  // namespace korvane
