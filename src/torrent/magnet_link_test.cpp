#include "torrent/magnet_link.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

const std::string kHex40 = "0123456789abcdefABCDEF0123456789abcdef01";
const std::string kPrefix = "magnet:?xt=urn:btih:";

TEST(MagnetLink, WellFormedIsTheHashThenEncodedParameters) {
  const std::string b32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  struct Case {
    std::string link;
    bool well_formed;
  };
  const Case cases[] = {
      {kPrefix + kHex40, true},
      {kPrefix + b32, true},
      {kPrefix + "abcdefghijklmnopqrstuvwxyz234567", true},
      {kPrefix + kHex40 + "&dn=Ubuntu%2022.04&tr=udp%3A%2F%2Ft.example%3A1337", true},
      {kPrefix + kHex40 + "&tr=http://example.org/announce?k=1", true},
      {"", false},
      {kPrefix, false},
      {kPrefix + kHex40.substr(0, 39), false},
      {kPrefix + kHex40 + "0", false},
      {kPrefix + kHex40 + "\r\n", false},
      {kPrefix + " " + kHex40.substr(1), false},
      {kPrefix + "0123456789abcdefABCDEF0123456789abcdefgg", false},
      {kPrefix + "ABCDEFGHIJKLMNOPQRSTUVWXYZ234518", false},  // 1 and 8 are no base-32 digits
      {"MAGNET:?xt=urn:btih:" + kHex40, false},
      {"http://example.org/?" + kPrefix + kHex40, false},
      // Parameters that are not encoded, or not parameters at all.
      {kPrefix + kHex40 + "&", false},
      {kPrefix + kHex40 + "&dn", false},
      {kPrefix + kHex40 + "&=x", false},
      {kPrefix + kHex40 + "&dn=a b", false},
      {kPrefix + kHex40 + "&dn=a\nb", false},
      {kPrefix + kHex40 + "&dn=\"x\"", false},
      {kPrefix + kHex40 + "&dn=%zz", false},
      {kPrefix + kHex40 + "&dn=电影", false},
      {kPrefix + kHex40 + "&d n=x", false},
      {kPrefix + kHex40 + "&dn=x#y", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_well_formed_magnet(c.link), c.well_formed) << c.link;
}

TEST(MagnetLink, SiteLinksAreKeptWellFormed) {
  struct Case {
    std::string site;
    std::string link;
  };
  const Case cases[] = {
      // As written, with &amp; read as &.
      {"magnet:?xt=urn:btih:" + kHex40 + "&amp;dn=Ubuntu&amp;tr=udp%3A%2F%2Ft.example%3A80",
       kPrefix + kHex40 + "&dn=Ubuntu&tr=udp%3A%2F%2Ft.example%3A80"},
      // The hash's parameter first, whatever its place and letter case.
      {"MAGNET:?dn=x&XT=URN:BTIH:" + kHex40 + "&tr=http://t.example/a",
       kPrefix + kHex40 + "&dn=x&tr=http://t.example/a"},
      // Raw bytes percent-encoded; good escapes kept.
      {"magnet:?xt=urn:btih:" + kHex40 + "&dn=电影 1080p&tr=udp://t.example:1337/announce%3F",
       kPrefix + kHex40 + "&dn=%E7%94%B5%E5%BD%B1%201080p&tr=udp://t.example:1337/announce%3F"},
      // Repeated trackers and names once; keyless or value-less pieces dropped.
      {"magnet:?xt=urn:btih:" + kHex40 + "&tr=a&dn=x&tr=a&dn=y&&=z&flag&tr=b",
       kPrefix + kHex40 + "&tr=a&dn=x&tr=b"},
      // Other parameters stay, encoded; a second xt too.
      {"magnet:?xt=urn:btih:" + kHex40 + "&xt=urn:btmh:1220ab&x.pe=1.2.3.4:6881&so=0-2",
       kPrefix + kHex40 + "&xt=urn:btmh:1220ab&x.pe=1.2.3.4:6881&so=0-2"},
      {"magnet:?xt=urn:btih:" + kHex40 + "&dn=a\"><script>",
       kPrefix + kHex40 + "&dn=a%22%3E%3Cscript%3E"},
      // No usable hash: no link.
      {"magnet:?xt=urn:btih:1234&dn=x", ""},
      {"magnet:?dn=x&tr=y", ""},
      {"magnet:?xt=urn:sha1:" + kHex40, ""},
      {"http://example.org/t/" + kHex40, ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::string link = site_magnet_link(c.site);
    EXPECT_EQ(link, c.link) << c.site;
    if (!link.empty()) {
      EXPECT_TRUE(is_well_formed_magnet(link)) << link;
    }
  }
}

TEST(MagnetLink, MergingAddsTheTrackersALinkLacks) {
  const std::string first = kPrefix + kHex40 + "&dn=First&tr=a&tr=b";
  EXPECT_EQ(merge_magnet_trackers(first, kPrefix + kHex40 + "&dn=Second&tr=b&tr=c&tr=a&tr=d"),
            first + "&tr=c&tr=d");
  EXPECT_EQ(merge_magnet_trackers(kPrefix + kHex40, first), kPrefix + kHex40 + "&tr=a&tr=b");
  EXPECT_EQ(merge_magnet_trackers(first, kPrefix + kHex40), first);
}

// What a user pastes is taken when its hash is: the rest is encoded.
TEST(MagnetLink, UserLinksAreMadeWellFormed) {
  const std::string b32 = "MFRGGZDFMZTWQ2LKNNWG23TPOBYXE43U";
  struct Case {
    std::string pasted;
    std::string link;
  };
  const Case cases[] = {
      {kPrefix + kHex40 + "&dn=Ubuntu%2022.04", kPrefix + kHex40 + "&dn=Ubuntu%2022.04"},
      {"  " + kPrefix + kHex40 + "\t", kPrefix + kHex40},
      {kPrefix + kHex40 + "&dn=Show (2024) [1080p]&tr=udp://t.example:80",
       kPrefix + kHex40 + "&dn=Show%20%282024%29%20%5B1080p%5D&tr=udp://t.example:80"},
      {kHex40, kPrefix + "0123456789abcdefabcdef0123456789abcdef01"},
      {b32, kPrefix + "6162636465666768696a6b6c6d6e6f7071727374"},
      {"MAGNET:?xt=urn:btih:" + kHex40 + "&dn=x", kPrefix + kHex40 + "&dn=x"},
      {kPrefix + "1234&dn=(x)", ""},
      {"not a link", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::string link = user_magnet_link(c.pasted);
    EXPECT_EQ(link, c.link) << c.pasted;
    if (!link.empty()) {
      EXPECT_TRUE(is_well_formed_magnet(link)) << link;
    }
  }
}

// A link without a name takes the row's, encoded so that it reads back.
TEST(MagnetLink, NameIsAddedWhereTheLinkHasNone) {
  struct Case {
    std::string link;
    std::string name;
    std::string named;
  };
  const Case cases[] = {
      {kPrefix + kHex40, "电影 C++ & (x)",
       kPrefix + kHex40 + "&dn=%E7%94%B5%E5%BD%B1%20C%2B%2B%20%26%20%28x%29"},
      {kPrefix + kHex40 + "&tr=a", "n", kPrefix + kHex40 + "&tr=a&dn=n"},
      {kPrefix + kHex40 + "&dn=Own", "Row", kPrefix + kHex40 + "&dn=Own"},
      {kPrefix + kHex40, "", kPrefix + kHex40},
  };
  for (const Case& c : cases) {
    const std::string named = named_magnet_link(c.link, c.name);
    EXPECT_EQ(named, c.named) << c.link;
    EXPECT_TRUE(is_well_formed_magnet(named)) << named;
    EXPECT_EQ(magnet_display_name(named), c.name.empty() ? "" : magnet_display_name(c.named));
  }
  EXPECT_EQ(magnet_display_name(named_magnet_link(kPrefix + kHex40, "电影 C++ & (x)")),
            "电影 C++ & (x)");
}

TEST(MagnetLink, HashTextEndsAtTheFirstParameter) {
  EXPECT_EQ(magnet_hash_text(kPrefix + kHex40 + "&dn=x"), kHex40);
  EXPECT_EQ(magnet_hash_text(kPrefix + "abc"), "abc");
  EXPECT_EQ(magnet_hash_text("magnet:?dn=x"), "");
}

}  // namespace
}  // namespace korvane
