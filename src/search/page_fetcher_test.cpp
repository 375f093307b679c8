#include "search/page_fetcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "testing/raw_http_server.h"

namespace korvane {
namespace {

using test_servers::closed_port;
using test_servers::RawHttpServer;

// A failed page names where it failed: the site, or the proxy that refused
// the connection (never the site then, which was not asked).
TEST(PageFetcher, AFailureNamesTheSiteOrTheProxyThatFailed) {
  RawHttpServer site(RawHttpServer::respond_with(
      "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"));
  const std::string closed = "127.0.0.1:" + std::to_string(closed_port());
  const std::string site_at = "127.0.0.1:" + std::to_string(site.port());
  struct Case {
    std::string url;
    std::string proxy;
    std::string reason;
  };
  const Case cases[] = {
      {"http://" + closed + "/s", "", "连接被拒绝或主机不可达：" + closed},
      {site.url("/s"), closed, "代理拒绝连接：代理 " + closed},
      {site.url("/s"), "socks5h://me:secret@" + closed, "代理拒绝连接：代理 " + closed},
      {site.url("/s"), "", ""},
  };
  for (const Case& c : cases) {
    std::atomic<bool> cancel{false};
    PageRequest page;
    page.url = c.url;
    page.timeout_seconds = 5;
    const PageFetch fetch = web_page_fetcher(c.proxy)(page, cancel);
    EXPECT_EQ(fetch.reason, c.reason) << c.url << " " << c.proxy;
    EXPECT_EQ(fetch.failed, !c.reason.empty()) << c.url << " " << c.proxy;
  }
  EXPECT_EQ(site.connections_accepted(), 1);
}

}  // namespace
}  // namespace korvane
