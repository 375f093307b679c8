#include "serve/torznab_request.h"

#include <charconv>

namespace korvane {
namespace {

const std::string* param(const std::multimap<std::string, std::string>& params,
                         const std::string& name) {
  const auto found = params.find(name);
  return found == params.end() ? nullptr : &found->second;
}

// A whole decimal number from 0 to `max`.
std::optional<int> read_count(const std::string& text, int max) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [rest, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || rest != end || value < 0 || value > max) {
    return std::nullopt;
  }
  return value;
}

TorznabError bad(const std::string& name) {
  return {kTorznabBadParameter, "Incorrect parameter: " + name};
}

}  // namespace

bool same_secret(std::string_view a, std::string_view b) {
  unsigned char differ = a.size() == b.size() ? 0 : 1;
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

std::variant<TorznabRequest, TorznabError> read_torznab_request(
    const std::multimap<std::string, std::string>& params, std::string_view api_key,
    const TorznabLimits& limits) {
  const std::string* key = param(params, "apikey");
  if (key == nullptr || api_key.empty() || !same_secret(*key, api_key)) {
    return TorznabError{kTorznabBadApiKey, "Invalid API Key"};
  }
  TorznabRequest request;
  const std::string* function = param(params, "t");
  const std::string* query = param(params, "q");
  if (function == nullptr || function->empty()) {
    if (query == nullptr) return TorznabError{kTorznabMissingParameter, "Missing parameter: t"};
    request.function = TorznabFunction::kSearch;
  } else if (*function == "caps") {
    request.function = TorznabFunction::kCaps;
  } else if (*function == "indexers") {
    request.function = TorznabFunction::kIndexers;
  } else if (*function == "search" || *function == "tvsearch" || *function == "tv-search" ||
             *function == "movie" || *function == "movie-search") {
    request.function = TorznabFunction::kSearch;
  } else {
    return TorznabError{kTorznabNoSuchFunction, "No such function: " + *function};
  }
  if (request.function != TorznabFunction::kSearch) return request;

  // TV and movie searches may name their show by an id alone, which this
  // server does not read: without words they answer the newest rows, as
  // media managers expect when they test an indexer.
  const bool by_words = function == nullptr || function->empty() || *function == "search";
  if (query == nullptr && by_words) {
    return TorznabError{kTorznabMissingParameter, "Missing parameter: q"};
  }
  if (query != nullptr) request.query = *query;
  request.limit = limits.default_items;
  if (const std::string* offset = param(params, "offset")) {
    const std::optional<int> value = read_count(*offset, kMaxOffset);
    if (!value) return bad("offset");
    request.offset = *value;
  }
  if (const std::string* limit = param(params, "limit")) {
    const std::optional<int> value = read_count(*limit, 1 << 30);
    if (!value) return bad("limit");
    request.limit = *value < limits.max_items ? *value : limits.max_items;
  }
  if (const std::string* budget = param(params, "budget")) {
    const std::optional<int> value = read_count(*budget, kMaxBudgetSeconds);
    if (!value) return bad("budget");
    request.budget_seconds = *value < kMinBudgetSeconds ? kMinBudgetSeconds : *value;
  }
  return request;
}

}  // namespace korvane
