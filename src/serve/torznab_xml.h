// The Torznab answers as XML: a channel of items, the capabilities, the list
// of indexers, and an error. Every text is escaped here.
#ifndef KORVANE_SERVE_TORZNAB_XML_H_
#define KORVANE_SERVE_TORZNAB_XML_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Torznab's error codes.
inline constexpr int kTorznabBadApiKey = 100;
inline constexpr int kTorznabMissingParameter = 200;
inline constexpr int kTorznabBadParameter = 201;
inline constexpr int kTorznabNoSuchFunction = 202;
inline constexpr int kTorznabUnknownError = 900;

// The one category every item is in (Torznab's "Other").
inline constexpr int kTorznabCategory = 8000;

// The sizes of a page of items: the limit when none is asked for, and the
// most a request gets.
struct TorznabLimits {
  int default_items = 100;
  int max_items = 1000;
};

struct TorznabItem {
  std::string title;
  std::string info_hash;  // 40 lower-case hex digits
  std::optional<int64_t> size_bytes;
  std::string magnet;
  int64_t published = 0;  // seconds since 1970 (UTC)
  // From a swarm check; none when unknown.
  std::optional<int64_t> seeders;
  std::optional<int64_t> peers;
  // The engine that gave it (the first one, for a row of several).
  std::string indexer_id;
  std::string indexer_title;
};

struct TorznabIndexer {
  std::string id;
  std::string title;
  bool configured = true;  // its site is set up
};

// `seconds` since 1970 as RFC 822 writes a date: "Tue, 03 Jun 2008 11:05:30 +0000".
std::string rfc822_date(int64_t seconds);

// A site's date ("2021-03-04", "2021-03-04 05:06" or "2021-03-04 05:06:07",
// taken as UTC) in seconds since 1970; none for any other text.
std::optional<int64_t> site_date_seconds(std::string_view text);

std::string torznab_error_xml(int code, std::string_view description);
std::string torznab_caps_xml(const TorznabLimits& limits, std::string_view server_title);
std::string torznab_indexers_xml(const std::vector<TorznabIndexer>& indexers);
// The items of one page; `offset` is that of the page's first item, `total`
// the number of items of the whole list. `note`, when not empty, replaces
// the channel's description (it says why the list may be short).
std::string torznab_results_xml(std::string_view channel_title,
                                const std::vector<TorznabItem>& items, int offset, int total,
                                std::string_view note = {});

}  // namespace korvane

#endif  // KORVANE_SERVE_TORZNAB_XML_H_
