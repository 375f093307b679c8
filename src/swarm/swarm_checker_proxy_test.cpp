// The swarm check and the searches through one proxy setting with a login:
// both send the proxy the same user and password, decoded once from the
// address ("%40" is "@"), whatever the user and password hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "search/page_fetcher.h"
#include "swarm/swarm_checker.h"
#include "swarm/swarm_test_support.h"
#include "testing/raw_http_server.h"
#include "testing/socks5_proxy.h"

namespace korvane {
namespace {

using test_servers::RawHttpServer;
using test_servers::Socks5Proxy;

constexpr const char* kUser = "us@er";
constexpr const char* kPassword = "p@ss:w%rd";
constexpr const char* kEscapedLogin = "us%40er:p%40ss%3Aw%25rd";

// `text` with ":" and "/" escaped, as a magnet link's tracker.
std::string escaped(std::string text) {
  std::string out;
  for (char c : text) out += c == ':' ? "%3A" : c == '/' ? "%2F" : std::string(1, c);
  return out;
}

bool saw_login(const Socks5Proxy& proxy, size_t index) {
  const std::vector<Socks5Proxy::Login> logins = proxy.logins();
  return logins.size() > index && logins[index].user == kUser &&
         logins[index].password == kPassword;
}

TEST(SwarmCheckerProxy, ASearchAndASwarmCheckSendTheSameDecodedPassword) {
  Socks5Proxy proxy(kUser, kPassword);
  const std::string setting =
      std::string("socks5://") + kEscapedLogin + "@127.0.0.1:" + std::to_string(proxy.port());

  // A search's page, through the proxy.
  RawHttpServer site(RawHttpServer::respond_with(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 2\r\n"
      "Connection: close\r\n\r\nok"));
  std::atomic<bool> cancel{false};
  PageRequest page;
  page.url = site.url("/s/1");
  page.timeout_seconds = 5;
  const PageFetch fetched = web_page_fetcher(setting)(page, cancel);
  EXPECT_FALSE(fetched.failed) << fetched.reason;
  EXPECT_EQ(fetched.text, "ok");
  ASSERT_TRUE(proxy.wait_for_logins(1, std::chrono::seconds(5)));
  EXPECT_TRUE(saw_login(proxy, 0)) << proxy.logins()[0].user << " " << proxy.logins()[0].password;

  // A swarm check whose tracker is on loopback: libtorrent logs in to the
  // same proxy with the same pair, and reaches the tracker through it.
  RawHttpServer tracker(RawHttpServer::respond_with(
      "HTTP/1.1 200 OK\r\nContent-Length: 26\r\nConnection: close\r\n\r\n"
      "d14:failure reason4:nonee"));
  SwarmSettings settings = testing::loopback_swarm_settings(3);
  settings.proxy = setting;
  const std::string hash = "0123456789abcdef0123456789abcdef01234567";
  const std::vector<SwarmResult> results = check_swarms(
      settings, {{"magnet:?xt=urn:btih:" + hash + "&tr=" + escaped(tracker.url("/announce")), ""}});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_NE(results[0].failure, SwarmFailure::kProxyRefused) << swarm_verdict_line(results[0]);
  const std::vector<Socks5Proxy::Login> logins = proxy.logins();
  ASSERT_GE(logins.size(), 2u);
  for (size_t i = 1; i < logins.size(); ++i) {
    EXPECT_TRUE(saw_login(proxy, i)) << logins[i].user << " " << logins[i].password;
  }
  const std::vector<std::string> targets = proxy.targets();
  EXPECT_NE(
      std::find(targets.begin(), targets.end(), "127.0.0.1:" + std::to_string(tracker.port())),
      targets.end());
}

}  // namespace
}  // namespace korvane
