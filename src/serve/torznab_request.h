// A Torznab request read from its query parameters: the function asked for
// and its arguments, or the Torznab error that answers it.
#ifndef KORVANE_SERVE_TORZNAB_REQUEST_H_
#define KORVANE_SERVE_TORZNAB_REQUEST_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "serve/torznab_xml.h"

namespace korvane {

enum class TorznabFunction { kCaps, kSearch, kIndexers };

struct TorznabRequest {
  TorznabFunction function = TorznabFunction::kCaps;
  std::string query;  // the words of a search; "" for the newest rows
  int offset = 0;
  int limit = 0;
  // How long the live search may take, in seconds ("budget"); none for the
  // server's own.
  std::optional<int> budget_seconds;
};

struct TorznabError {
  int code = 0;
  std::string description;  // English, as Torznab clients show it
};

// The most seconds a request's "budget" may ask for, and the least it gets
// (a smaller one is raised to it: a live search is worth waiting a moment).
inline constexpr int kMaxBudgetSeconds = 300;
inline constexpr int kMinBudgetSeconds = 1;
// The largest "offset": a page further down would read that many rows.
inline constexpr int kMaxOffset = 10000;

// Reads the parameters of one request. The API key comes first (a wrong or
// missing "apikey" is error 100, compared in constant time), then "t" (caps,
// search, tv-search, movie-search, indexers; none with "q" given is a
// search; anything else is 202), then "q" (t=search needs it, 200; a TV
// or movie search without it asks for the newest rows),
// "offset" (0 to kMaxOffset), "limit" and "budget" (0 to kMaxBudgetSeconds;
// 201 when they are no numbers in range; a limit over the maximum is cut to
// it, a budget under kMinBudgetSeconds raised to that).
std::variant<TorznabRequest, TorznabError> read_torznab_request(
    const std::multimap<std::string, std::string>& params, std::string_view api_key,
    const TorznabLimits& limits);

// Whether two texts are equal, in a time that depends on their lengths
// only.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace korvane

#endif  // KORVANE_SERVE_TORZNAB_REQUEST_H_
