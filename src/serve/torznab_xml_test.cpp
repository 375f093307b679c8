/*
 * Checks both date conversions against fixed cases, and checks that a results page escapes its
 * text and lists only the item attributes that are set.
 */
#include "serve/torznab_xml.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(TorznabXml, DatesAreWrittenAsRfc822AndSiteDatesAreRead) {
  EXPECT_EQ(rfc822_date(0), "Thu, 01 Jan 1970 00:00:00 +0000");
  // 1212491130 is the header's example date, so this case checks the header's documented format.
  EXPECT_EQ(rfc822_date(1212491130), "Tue, 03 Jun 2008 11:05:30 +0000");
  const struct {
    std::string text;
    std::optional<int64_t> seconds;
  } cases[] = {
      {"2008-06-03", 1212451200},
      {"2008-06-03 11:05", 1212491100},
      {"2008-06-03 11:05:30", 1212491130},
      {"2008-02-30", std::nullopt},
      {"2008-13-01", std::nullopt},
      {"2008/06/03", std::nullopt},
      {"3天前", std::nullopt},
      {"", std::nullopt},
      {"2008-06-03 25:00", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(site_date_seconds(c.text), c.seconds) << c.text;
}

TEST(TorznabXml, AnItemHasOnlyTheAttributesThatAreKnown) {
  TorznabItem item;
  item.title = "A & B";
  item.info_hash = std::string(40, 'a');
  item.magnet = "magnet:?xt=urn:btih:" + item.info_hash + "&tr=udp://t:1";
  item.indexer_id = "engine1";
  item.indexer_title = "引擎1";
  // Offset 5 and total 6 must come back unchanged in torznab:response.
  std::string xml = torznab_results_xml("korvane", {item}, 5, 6);
  EXPECT_NE(xml.find("<title>A &amp; B</title>"), std::string::npos);
  EXPECT_NE(xml.find("<torznab:response offset=\"5\" total=\"6\"/>"), std::string::npos);
  // The magnet's '&' must be escaped inside both link and enclosure.
  EXPECT_NE(xml.find("&amp;tr=udp://t:1"), std::string::npos);
  EXPECT_NE(xml.find("<jackettindexer id=\"engine1\">引擎1</jackettindexer>"), std::string::npos);
  // Before size, seeders and peers are set, none of their attrs or the size element may appear.
  // The length="0" in the enclosure does not match any of these strings.
  for (const char* unknown : {"\"size\"", "\"seeders\"", "\"peers\"", "<size>"}) {
    EXPECT_EQ(xml.find(unknown), std::string::npos) << unknown;
  }
  // Once the three values are set, each must appear as its own attr.
  item.size_bytes = 1024;
  item.seeders = 3;
  item.peers = 7;
  xml = torznab_results_xml("korvane", {item}, 0, 1);
  EXPECT_NE(xml.find("<torznab:attr name=\"size\" value=\"1024\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<torznab:attr name=\"seeders\" value=\"3\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<torznab:attr name=\"peers\" value=\"7\"/>"), std::string::npos);
}

}  // namespace
}  // namespace korvane
