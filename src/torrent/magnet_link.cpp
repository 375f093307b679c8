#include "torrent/magnet_link.h"

#include <algorithm>
#include <vector>

#include "text/text_utils.h"
#include "torrent/info_hash.h"
#include "torrent/result_row.h"

namespace korvane {
namespace {

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_key_char(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// A byte that a parameter's value may hold as it is.
bool is_value_char(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') ||
         std::string_view("-._~:/@!$*+,;=?").find(c) != std::string_view::npos;
}

// A "%" with two hex digits at `at`.
bool is_escape_at(std::string_view text, size_t at) {
  return text[at] == '%' && at + 2 < text.size() && is_hex(text[at + 1]) && is_hex(text[at + 2]);
}

bool is_encoded_value(std::string_view value) {
  for (size_t i = 0; i < value.size(); ++i) {
    if (is_value_char(value[i])) continue;
    if (is_escape_at(value, i)) {
      i += 2;
      continue;
    }
    return false;
  }
  return true;
}

// `value` with every byte that may not stand as it is percent-encoded; a
// well-formed escape stays as written.
std::string encode_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (is_value_char(static_cast<char>(c)) || is_escape_at(value, i)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      append_hex_byte(out, c);
    }
  }
  return out;
}

struct Parameter {
  std::string_view key;
  std::string_view value;
};

// The "key=value" pieces of a query, split at "&" (and "&amp;").
std::vector<Parameter> parameters(std::string_view query) {
  std::vector<Parameter> out;
  while (!query.empty()) {
    size_t end = query.find('&');
    std::string_view piece = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (starts_with_ignoring_ascii_case(query, "amp;")) query.remove_prefix(4);
    const size_t equals = piece.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    out.push_back({piece.substr(0, equals), piece.substr(equals + 1)});
  }
  return out;
}

bool same_key(std::string_view key, std::string_view name) {
  return equals_ignoring_ascii_case(key, name);
}

std::vector<std::string_view> trackers(std::string_view link) {
  std::vector<std::string_view> out;
  const size_t query = link.find('?');
  if (query == std::string_view::npos) return out;
  for (const Parameter& p : parameters(link.substr(query + 1))) {
    if (same_key(p.key, "tr")) out.push_back(p.value);
  }
  return out;
}

}  // namespace

bool is_well_formed_magnet(std::string_view link) {
  if (!link.starts_with(kMagnetPrefix)) return false;
  std::string_view rest = link.substr(kMagnetPrefix.size());
  size_t end = rest.find('&');
  if (!is_info_hash(rest.substr(0, end))) return false;
  while (end != std::string_view::npos) {
    rest = rest.substr(end + 1);
    end = rest.find('&');
    const std::string_view piece = rest.substr(0, end);
    const size_t equals = piece.find('=');
    if (equals == std::string_view::npos || equals == 0) return false;
    const std::string_view key = piece.substr(0, equals);
    if (!std::all_of(key.begin(), key.end(), is_key_char)) return false;
    if (!is_encoded_value(piece.substr(equals + 1))) return false;
  }
  return true;
}

std::string_view magnet_hash_text(std::string_view link) {
  if (!link.starts_with(kMagnetPrefix)) return {};
  const std::string_view rest = link.substr(kMagnetPrefix.size());
  return rest.substr(0, rest.find('&'));
}

std::string magnet_display_name(std::string_view link) {
  const size_t query = link.find('?');
  if (query == std::string_view::npos) return "";
  for (const Parameter& p : parameters(link.substr(query + 1))) {
    if (same_key(p.key, "dn")) return percent_decode(replace_all(p.value, "+", " "));
  }
  return "";
}

bool looks_like_magnet_link(std::string_view text) {
  return starts_with_ignoring_ascii_case(text, "magnet:");
}

std::string site_magnet_link(std::string_view text) {
  if (!starts_with_ignoring_ascii_case(text, "magnet:?")) return "";
  const std::vector<Parameter> all = parameters(text.substr(8));
  auto hash_at = std::find_if(all.begin(), all.end(), [](const Parameter& p) {
    return same_key(p.key, "xt") && !btih_urn_hash(p.value).empty();
  });
  if (hash_at == all.end()) return "";
  std::string link(kMagnetPrefix);
  link += btih_urn_hash(hash_at->value);
  bool named = false;
  std::vector<std::string> trackers_seen;
  for (auto p = all.begin(); p != all.end(); ++p) {
    if (p == hash_at || !std::all_of(p->key.begin(), p->key.end(), is_key_char)) continue;
    std::string value = encode_value(p->value);
    if (same_key(p->key, "dn")) {
      if (named) continue;
      named = true;
    }
    if (same_key(p->key, "tr")) {
      if (std::find(trackers_seen.begin(), trackers_seen.end(), value) != trackers_seen.end()) {
        continue;
      }
      trackers_seen.push_back(value);
    }
    link += '&';
    link += p->key;
    link += '=';
    link += value;
  }
  return link;
}

std::string user_magnet_link(std::string_view text) {
  const std::string_view trimmed = trim_ascii_white_space(text);
  if (is_well_formed_magnet(trimmed)) return std::string(trimmed);
  if (is_info_hash(trimmed)) return std::string(kMagnetPrefix) + normalize_info_hash(trimmed);
  return site_magnet_link(trimmed);
}

std::string named_magnet_link(std::string_view link, std::string_view name) {
  std::string named(link);
  const size_t query = link.find('?');
  if (name.empty() || query == std::string_view::npos) return named;
  for (const Parameter& p : parameters(link.substr(query + 1))) {
    if (same_key(p.key, "dn")) return named;
  }
  named += "&dn=";
  // "+" reads as a space in a name.
  named += replace_all(encode_value(name), "+", "%2B");
  return named;
}

std::string merge_magnet_trackers(std::string_view link, std::string_view other) {
  std::string merged(link);
  std::vector<std::string_view> have = trackers(link);
  for (std::string_view tracker : trackers(other)) {
    if (std::find(have.begin(), have.end(), tracker) != have.end()) continue;
    have.push_back(tracker);
    merged += "&tr=";
    merged += tracker;
  }
  return merged;
}

}  // namespace korvane
