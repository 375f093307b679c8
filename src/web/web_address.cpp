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

}  // namespace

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
