#include "web/web_address.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(ResolveLink, AsABrowserResolvesAnHref) {
  const std::string base = "http://site.example:8080/search/ubuntu/2?q=a&offset=10";
  struct Case {
    const char* link;
    const char* address;
  };
  const Case cases[] = {
      {"?q=a&offset=20", "http://site.example:8080/search/ubuntu/2?q=a&offset=20"},
      {"/search/ubuntu/3", "http://site.example:8080/search/ubuntu/3"},
      {"3", "http://site.example:8080/search/ubuntu/3"},
      {"../x/1.html", "http://site.example:8080/search/x/1.html"},
      {"//mirror.example/s/1", "http://mirror.example/s/1"},
      {"https://other.example/p?x=1#top", "https://other.example/p?x=1"},
      {"  /s/电影 1  ", "http://site.example:8080/s/%E7%94%B5%E5%BD%B1%201"},
      {"javascript:next()", ""},
      {"magnet:?xt=urn:btih:x", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_link(base, c.link), c.address) << c.link;
  EXPECT_EQ(resolve_link("not an address", "/x"), "");
  EXPECT_EQ(resolve_link("ftp://site.example/", "/x"), "");
}

TEST(AddressOrigin, SchemeHostAndPort) {
  EXPECT_EQ(address_origin("http://Site.Example:8080/a?b"), "http://site.example:8080");
  EXPECT_EQ(address_origin("https://site.example/a"), "https://site.example");
  EXPECT_EQ(address_origin("http://[::1]:99/"), "http://[::1]:99");
  EXPECT_EQ(address_origin("/relative"), "");
}

TEST(AddressHostPort, NamesThePortTriedEvenWhenTheAddressDoesNot) {
  EXPECT_EQ(address_host_port("http://Site.Example:8080/a?b"), "site.example:8080");
  EXPECT_EQ(address_host_port("https://site.example/a"), "site.example:443");
  EXPECT_EQ(address_host_port("http://site.example/a"), "site.example:80");
  EXPECT_EQ(address_host_port("http://[::1]:99/"), "[::1]:99");
  EXPECT_EQ(address_host_port("/relative"), "");
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// Every kind of address the programs are given, split in one way: the
// credentials decoded once, the host in lower case, IPv6 in brackets.
TEST(SplitAddress, AwkwardAddresses) {
  struct Case {
    const char* text;
    const char* default_scheme;
    bool read;
    const char* scheme;
    const char* user;
    const char* password;
    const char* host;
    int port;
    const char* path;
  };
  const Case cases[] = {
      // Escaped credentials: "@", ":" and "%" in a password.
      {"socks5h://us%40er:p%40ss%3Aw%25rd@127.0.0.1:1080", "", true, "socks5h", "us@er",
       "p@ss:w%rd", "127.0.0.1", 1080, "/"},
      {"transmission://me:pw@[::1]:9091/x/", "", true, "transmission", "me", "pw", "[::1]", 9091,
       "/x/"},
      {"aria2://s%3Acret@127.0.0.1:6800", "", true, "aria2", "s:cret", "", "127.0.0.1", 6800, "/"},
      {"http://:pw@h.example", "", true, "http", "", "pw", "h.example", 0, "/"},
      // IPv6 with and without a port.
      {"http://[::1]:99/", "", true, "http", "", "", "[::1]", 99, "/"},
      {"http://[2001:DB8::1]/", "", true, "http", "", "", "[2001:db8::1]", 0, "/"},
      // No port, a trailing slash, an "@" in the path, a query.
      {"https://site.example", "", true, "https", "", "", "site.example", 0, "/"},
      {"https://site.example/", "", true, "https", "", "", "site.example", 0, "/"},
      {"http://site.example/a@b?q=1", "", true, "http", "", "", "site.example", 0, "/a@b"},
      // No scheme: the default one, or none.
      {"127.0.0.1:8118", "http", true, "http", "", "", "127.0.0.1", 8118, "/"},
      {"me:pw@127.0.0.1:8118", "http", true, "http", "me", "pw", "127.0.0.1", 8118, "/"},
      {"127.0.0.1:8118", "", false, "", "", "", "", 0, ""},
      // Upper-case scheme and host.
      {"SOCKS5://Proxy.Example:1080", "", true, "socks5", "", "", "proxy.example", 1080, "/"},
      {"HTTP://Site.Example:8080/Path", "", true, "http", "", "", "site.example", 8080, "/Path"},
      // Refused: a raw "@" in the password, a port out of range, blanks, no host.
      {"socks5://me:p@ss@127.0.0.1:1080", "", false, "", "", "", "", 0, ""},
      {"http://h.example:99999/", "", false, "", "", "", "", 0, ""},
      {"http://h .example/", "", false, "", "", "", "", 0, ""},
      {"http:///path", "", false, "", "", "", "", 0, ""},
      {"proxy:0", "http", false, "", "", "", "", 0, ""},
  };
  for (const Case& c : cases) {
    const std::optional<AddressParts> parts = split_address(c.text, c.default_scheme);
    ASSERT_EQ(parts.has_value(), c.read) << c.text;
    if (!parts) continue;
    EXPECT_EQ(parts->scheme, c.scheme) << c.text;
    EXPECT_EQ(parts->user, c.user) << c.text;
    EXPECT_EQ(parts->password, c.password) << c.text;
    EXPECT_EQ(parts->host, c.host) << c.text;
    EXPECT_EQ(parts->port, c.port) << c.text;
    EXPECT_EQ(parts->path, c.path) << c.text;
  }
  EXPECT_EQ(split_address("http://[::1]:99/")->bare_host(), "::1");
  EXPECT_EQ(split_address("http://[::1]:99/")->host_port(), "[::1]:99");
  EXPECT_EQ(split_address("http://h.example/")->host_port(), "h.example");
}

TEST(AddressScheme, OnlyAWellFormedSchemeCounts) {
  const std::pair<const char*, const char*> cases[] = {
      {"SOCKS5H://h", "socks5h"},
      {"qbittorrent://h:1", "qbittorrent"},
      {"h:1", ""},
      {"://h", ""},
      {"1http://h", ""},
      {"me:pw@h://x", ""},
  };
  for (const auto& [text, scheme] : cases) EXPECT_EQ(address_scheme(text), scheme) << text;
}

// A password or token never reaches a message: the user part is left out,
// also of an address the parser refuses.
TEST(AddressWithoutUserinfo, LeavesTheCredentialsOut) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://me:secret@127.0.0.1:8080/api", "http://127.0.0.1:8080/api"},
      {"socks5h://u%40s:p%40ss@127.0.0.1:1080", "socks5h://127.0.0.1:1080"},
      {"me:secret@127.0.0.1:8118", "127.0.0.1:8118"},
      {"transmission://me:p@ss@h:1", "transmission://h:1"},
      {"http://h.example/a@b", "http://h.example/a@b"},
      {"127.0.0.1:9091", "127.0.0.1:9091"},
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(address_without_userinfo(text), shown) << text;
    EXPECT_EQ(address_has_userinfo(text), std::string_view(text) != shown) << text;
  }
}

TEST(AddressWithHost, ReplacesHostAndPortOnly) {
  EXPECT_EQ(address_with_host("http://a.example:8080/s/1?q=%E7", "b.example"),
            "http://b.example/s/1?q=%E7");
  EXPECT_EQ(address_with_host("https://a.example/s", "[::1]:99"), "https://[::1]:99/s");
  EXPECT_EQ(address_with_host("not an address", "b.example"), "");
  EXPECT_EQ(address_with_host("http://a.example/", "me:pw@b.example"), "");
}

TEST(PlaceholderHost, NamesUnderTheReservedInvalidName) {
  const std::pair<const char*, bool> cases[] = {
      {"engine1.korvane.invalid", true},
      {"NOTICE.Korvane.INVALID.", true},
      {"x.invalid:8080", true},
      {"invalid", true},
      {"", true},
      {"invalid.example.org", false},
      {"example.org", false},
      {"[::1]:99", false},
  };
  for (const auto& [host, placeholder] : cases) {
    EXPECT_EQ(is_placeholder_host(host), placeholder) << host;
  }
}

}  // namespace
}  // namespace korvane
