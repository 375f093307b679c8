#include "web/web_address.h"

#include <cctype>

#include <curl/curl.h>

#include <memory>

#include "text/text_utils.h"

namespace korvane {
namespace {

using Url = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

Url new_url() { return Url(curl_url(), &curl_url_cleanup); }

// A part of `url`, or "" when it has none.
std::string part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK || text == nullptr) return "";
  std::string out(text);
  curl_free(text);
  return out;
}

// `link` with the bytes an address may not hold percent-encoded.
std::string encode_unsafe_bytes(std::string_view link) {
  std::string out;
  out.reserve(link.size());
  for (unsigned char c : link) {
    if (c <= ' ' || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
        c == '`' || c == '{' || c == '|' || c == '}') {
      out += '%';
      append_hex_byte(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// `address` parsed; null when it cannot be.
Url parsed(std::string_view address) {
  Url url = new_url();
  const std::string text(address);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return Url(nullptr, &curl_url_cleanup);
  }
  return url;
}

bool is_web_scheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

bool scheme_char(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return letter || (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
}

// `text` parsed with any scheme, or null; `default_scheme` stands before a
// text that names none.
Url parsed_any(std::string_view text, std::string_view default_scheme) {
  std::string full;
  if (address_scheme(text).empty()) {
    if (default_scheme.empty()) return Url(nullptr, &curl_url_cleanup);
    full = std::string(default_scheme) + "://";
  }
  full += text;
  Url url = new_url();
  if (!url ||
      curl_url_set(url.get(), CURLUPART_URL, full.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return Url(nullptr, &curl_url_cleanup);
  }
  return url;
}

bool has_part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  const bool has = curl_url_get(url, which, &text, 0) == CURLUE_OK && text != nullptr;
  curl_free(text);
  return has;
}

}  // namespace

std::string AddressParts::host_port() const {
  return port == 0 ? host : host + ":" + std::to_string(port);
}

std::string AddressParts::bare_host() const {
  if (host.size() > 1 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

std::string address_scheme(std::string_view text) {
  const size_t end = text.find("://");
  if (end == std::string_view::npos || end == 0) return "";
  for (size_t i = 0; i < end; ++i) {
    if (!scheme_char(text[i], i == 0)) return "";
  }
  return ascii_lower(text.substr(0, end));
}

std::optional<AddressParts> split_address(std::string_view text, std::string_view default_scheme) {
  // libcurl reads "http:///x" as the host "x"; an address with nothing
  // between "://" and its path names no host.
  const std::string scheme = address_scheme(text);
  if (!scheme.empty() && text.substr(scheme.size() + 3).find_first_of("/?#") == 0) {
    return std::nullopt;
  }
  Url url = parsed_any(text, default_scheme);
  if (!url) return std::nullopt;
  AddressParts parts;
  parts.scheme = ascii_lower(part(url.get(), CURLUPART_SCHEME));
  parts.has_userinfo =
      has_part(url.get(), CURLUPART_USER) || has_part(url.get(), CURLUPART_PASSWORD);
  parts.user = part(url.get(), CURLUPART_USER, CURLU_URLDECODE);
  parts.password = part(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
  parts.host = ascii_lower(part(url.get(), CURLUPART_HOST));
  if (parts.host.empty()) return std::nullopt;
  const std::string port = part(url.get(), CURLUPART_PORT);
  parts.port = port.empty() ? 0 : std::stoi(port);
  if (!port.empty() && parts.port == 0) return std::nullopt;
  parts.path = part(url.get(), CURLUPART_PATH);
  if (parts.path.empty()) parts.path = "/";
  parts.query = part(url.get(), CURLUPART_QUERY);
  return parts;
}

std::string address_without_userinfo(std::string_view text) {
  const std::string scheme = address_scheme(text);
  const size_t start = scheme.empty() ? 0 : scheme.size() + 3;
  const std::optional<AddressParts> parts = split_address(text, "http");
  if (parts && !parts->has_userinfo) return std::string(text);
  // The parser takes the user part up to the first "@" of the address; one
  // it refuses may hide a password anywhere before the last.
  const size_t at = parts ? text.find('@', start) : text.rfind('@');
  if (at == std::string_view::npos || at < start) return std::string(text);
  return std::string(text.substr(0, start)) + std::string(text.substr(at + 1));
}

bool address_has_userinfo(std::string_view text) {
  const std::optional<AddressParts> parts = split_address(text, "http");
  return parts ? parts->has_userinfo : text.find('@') != std::string_view::npos;
}

std::string address_with_host(std::string_view address, std::string_view host_port) {
  Url url = parsed_any(address, "");
  const std::optional<AddressParts> replacement = split_address(host_port, "http");
  if (!url || !replacement || replacement->has_userinfo) return "";
  const std::string port = replacement->port == 0 ? "" : std::to_string(replacement->port);
  if (curl_url_set(url.get(), CURLUPART_HOST, replacement->host.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_PORT, port.empty() ? nullptr : port.c_str(), 0) !=
          CURLUE_OK) {
    return "";
  }
  return part(url.get(), CURLUPART_URL);
}

bool is_placeholder_host(std::string_view host) {
  std::string_view name = host.substr(0, host.find(':'));
  while (name.ends_with('.')) name.remove_suffix(1);
  constexpr std::string_view kReserved = ".invalid";
  return name.empty() || equals_ignoring_ascii_case(name, kReserved.substr(1)) ||
         (name.size() > kReserved.size() &&
          equals_ignoring_ascii_case(name.substr(name.size() - kReserved.size()), kReserved));
}

std::string resolve_link(std::string_view base, std::string_view link) {
  Url url = new_url();
  if (!url) return "";
  const std::string base_text(base);
  if (curl_url_set(url.get(), CURLUPART_URL, base_text.c_str(), 0) != CURLUE_OK) return "";
  if (!is_web_scheme(part(url.get(), CURLUPART_SCHEME))) return "";
  const std::string reference = encode_unsafe_bytes(trim_ascii_white_space(link));
  if (reference.empty()) return "";
  // Resolved against the address already held, as a browser resolves an href.
  if (curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK) return "";
  if (!is_web_scheme(part(url.get(), CURLUPART_SCHEME))) return "";
  curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
  return part(url.get(), CURLUPART_URL);
}

std::string address_origin(std::string_view address) {
  Url url = parsed(address);
  if (!url) return "";
  const std::string scheme = part(url.get(), CURLUPART_SCHEME);
  const std::string host = ascii_lower(part(url.get(), CURLUPART_HOST));
  if (scheme.empty() || host.empty()) return "";
  const std::string port = part(url.get(), CURLUPART_PORT);
  return scheme + "://" + host + (port.empty() ? "" : ":" + port);
}

std::string address_host_port(std::string_view address) {
  Url url = parsed(address);
  if (!url) return "";
  const std::string host = ascii_lower(part(url.get(), CURLUPART_HOST));
  if (host.empty()) return "";
  const std::string port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  return port.empty() ? host : host + ":" + port;
}

namespace {

bool host_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

bool valid_port(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  int value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

}  // namespace

bool is_valid_host(std::string_view text) {
  std::string_view name = text;
  std::string_view rest;
  if (text.starts_with('[')) {
    size_t close = text.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    for (char c : text.substr(1, close - 1)) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    }
    rest = text.substr(close + 1);
    if (rest.empty()) return true;
    return rest.front() == ':' && valid_port(rest.substr(1));
  }
  size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    name = text.substr(0, colon);
    if (!valid_port(text.substr(colon + 1))) return false;
  }
  if (name.empty()) return false;
  for (char c : name) {
    if (!host_char(c)) return false;
  }
  return true;
}

}  // namespace korvane
