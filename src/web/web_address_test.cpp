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
