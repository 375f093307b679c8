/*
 * Builds the Torznab XML replies as strings and converts dates between seconds since 1970 and
 * text. Each reply starts with the same XML declaration, and every caller-supplied text goes
 * through xml_escape before it is placed in an element or attribute. torznab_results_xml builds
 * one channel page: each item's title, guid, link, enclosure and torznab:attr lines, with its
 * pubDate from rfc822_date. site_date_seconds reads dates scraped from sites so they can become an
 * item's published seconds. The functions keep no state, so they can be called in any order.
 */
#include "serve/torznab_xml.h"

#include <cstdio>
#include <ctime>

#include "text/markup_escape.h"

namespace korvane {
namespace {

// Escaping is what turns "A & B" into "A &amp; B" in the test.
std::string xml_escape(std::string_view text) { return escape_markup(text, Markup::kXml); }

// Numeric values are written bare with std::to_string, so they need no escaping; kTorznabCategory,
// an int, binds to this overload.
std::string attr(std::string_view name, int64_t value) {
  return "<torznab:attr name=\"" + std::string(name) + "\" value=\"" + std::to_string(value) +
         "\"/>";
}

// The value is escaped here, so callers pass raw text such as an unescaped magnet link.
std::string attr(std::string_view name, std::string_view value) {
  return "<torznab:attr name=\"" + std::string(name) + "\" value=\"" + xml_escape(value) + "\"/>";
}

constexpr std::string_view kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

}  // namespace

// The date is always read as UTC, whatever the local time zone, and ends in "+0000". For example,
// 0 gives "Thu, 01 Jan 1970 00:00:00 +0000".
std::string rfc822_date(int64_t seconds) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&when, &parts);
  // The day names are indexed by tm_wday, where 0 is Sunday. The month names are indexed by
  // tm_mon, where 0 is January.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[parts.tm_wday],
                parts.tm_mday, kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour,
                parts.tm_min, parts.tm_sec);
  return text;
}

// Returns the seconds since 1970 for a date, taking it as UTC. For example, "2008-06-03 11:05"
// gives 1212451200 + 11·3600 + 5·60 = 1212491100.
std::optional<int64_t> site_date_seconds(std::string_view text) {
  // Digits at fixed places: "YYYY-MM-DD", then optionally " HH:MM" and ":SS".
  const auto number = [&](size_t at, size_t digits) -> int {
    // The lambda returns -1 for any non-digit, and the range checks below then reject that -1.
    int value = 0;
    for (size_t i = at; i < at + digits; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  // The length check comes first, so every fixed index read below is inside the text; an empty
  // string fails here.
  if (text.size() != 10 && text.size() != 16 && text.size() != 19) return std::nullopt;
  if (text[4] != '-' || text[7] != '-') return std::nullopt;
  std::tm parts{};
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  // A year field with a non-digit gives -1 and is rejected by the year < 1970 test.
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  int hour = 0, minute = 0, second = 0;
  if (text.size() >= 16) {
    if (text[10] != ' ' || text[13] != ':') return std::nullopt;
    hour = number(11, 2);
    minute = number(14, 2);
    if (text.size() == 19) {
      if (text[16] != ':') return std::nullopt;
      second = number(17, 2);
    }
  }
  // Hour and minute stay 0 for a date-only text, so this test only rejects values that were
  // actually read. A second of 60 is let through to timegm.
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60) {
    return std::nullopt;
  }
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  // timegm normalises an out-of-range day into a later month. For example, "2008-02-30" becomes 1
  // March, so tm_mday reads 1 instead of 30.
  const std::time_t seconds = timegm(&parts);
  // A day the month lacks (02-30) moves on to the next month: not a date.
  if (parts.tm_mday != day) return std::nullopt;
  return static_cast<int64_t>(seconds);
}

// The description is escaped, and the code is written as a number.
std::string torznab_error_xml(int code, std::string_view description) {
  return std::string(kHead) + "<error code=\"" + std::to_string(code) + "\" description=\"" +
         xml_escape(description) + "\"/>\n";
}

// Only plain, tv and movie searches are advertised as available, all with just "q". Every item is
// filed under the single category kTorznabCategory.
std::string torznab_caps_xml(const TorznabLimits& limits, std::string_view server_title) {
  const std::string search = "available=\"yes\" supportedParams=\"q\"";
  return std::string(kHead) + "<caps>\n  <server title=\"" + xml_escape(server_title) +
         "\"/>\n  <limits default=\"" + std::to_string(limits.default_items) + "\" max=\"" +
         std::to_string(limits.max_items) + "\"/>\n  <searching>\n    <search " + search +
         "/>\n    <tv-search " + search + "/>\n    <movie-search " + search +
         "/>\n    <music-search available=\"no\" supportedParams=\"q\"/>\n    <audio-search "
         "available=\"no\" supportedParams=\"q\"/>\n    <book-search available=\"no\" "
         "supportedParams=\"q\"/>\n  </searching>\n  <categories>\n    <category id=\"" +
         std::to_string(kTorznabCategory) + "\" name=\"Other\"/>\n  </categories>\n</caps>\n";
}

// The description repeats the title. The link is a path built from the escaped id, with a fixed
// language and type.
std::string torznab_indexers_xml(const std::vector<TorznabIndexer>& indexers) {
  std::string out = std::string(kHead) + "<indexers>\n";
  for (const TorznabIndexer& indexer : indexers) {
    out += "  <indexer id=\"" + xml_escape(indexer.id) + "\" configured=\"" +
           (indexer.configured ? "true" : "false") + "\">\n    <title>" +
           xml_escape(indexer.title) + "</title>\n    <description>" + xml_escape(indexer.title) +
           "</description>\n    <link>/api/v2.0/indexers/" + xml_escape(indexer.id) +
           "/results/torznab/</link>\n    <language>zh-CN</language>\n    "
           "<type>public</type>\n  </indexer>\n";
  }
  return out + "</indexers>\n";
}

// The description is the note when one is given, and the channel title otherwise.
std::string torznab_results_xml(std::string_view channel_title,
                                const std::vector<TorznabItem>& items, int offset, int total,
                                std::string_view note) {
  std::string out = std::string(kHead) +
                    "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\" "
                    "xmlns:torznab=\"http://torznab.com/schemas/2015/feed\">\n<channel>\n"
                    "<title>" +
                    xml_escape(channel_title) + "</title>\n<description>" +
                    xml_escape(note.empty() ? channel_title : note) +
                    "</description>\n<torznab:response offset=\"" + std::to_string(offset) +
                    "\" total=\"" + std::to_string(total) + "\"/>\n";
  for (const TorznabItem& item : items) {
    // The magnet is escaped once, because it is used twice, in link and in enclosure. The
    // magneturl attr below gets the raw magnet, since attr escapes it itself.
    const std::string magnet = xml_escape(item.magnet);
    out += "<item>\n<title>" + xml_escape(item.title) + "</title>\n<guid isPermaLink=\"false\">" +
           xml_escape(item.info_hash) + "</guid>\n<jackettindexer id=\"" +
           xml_escape(item.indexer_id) + "\">" + xml_escape(item.indexer_title) +
           "</jackettindexer>\n<type>public</type>\n<link>" + magnet + "</link>\n<pubDate>" +
           rfc822_date(item.published) + "</pubDate>\n";
    // The size element and the size attr only appear when the size is known. The enclosure still
    // needs a length, so it writes 0 instead.
    if (item.size_bytes) out += "<size>" + std::to_string(*item.size_bytes) + "</size>\n";
    out += "<category>" + std::to_string(kTorznabCategory) + "</category>\n<enclosure url=\"" +
           magnet + "\" length=\"" + std::to_string(item.size_bytes.value_or(0)) +
           "\" type=\"application/x-bittorrent\"/>\n";
    out += attr("category", kTorznabCategory) + "\n";
    out += attr("infohash", item.info_hash) + "\n" + attr("magneturl", item.magnet) + "\n";
    if (item.size_bytes) out += attr("size", *item.size_bytes) + "\n";
    // Seeders and peers are left out, not written as 0, when the swarm check gave nothing.
    if (item.seeders) out += attr("seeders", *item.seeders) + "\n";
    if (item.peers) out += attr("peers", *item.peers) + "\n";
    out += "</item>\n";
  }
  return out + "</channel>\n</rss>\n";
}

}  // namespace korvane
