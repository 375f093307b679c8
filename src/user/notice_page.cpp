#include "user/notice_page.h"

#include <algorithm>

#include "text/text_utils.h"
#include "web/web_address.h"

namespace korvane {
namespace {

// The field after `start`, up to the first end marker after it.
std::string field(std::string_view page, std::string_view start, std::string_view end) {
  if (start.empty()) return "";
  return text_between(page, start, end);
}

std::string trimmed(std::string text) { return std::string(trim_ascii_white_space(text)); }

bool is_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// 127.a.b.c in dotted decimal, each part 0 to 255 without leading zeros.
bool is_ipv4_loopback(std::string_view host) {
  int parts = 0;
  while (true) {
    const size_t dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    if (!is_digits(part) || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    const int value = std::stoi(std::string(part));
    if (value > 255 || (parts == 0 && value != 127)) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

}  // namespace

NoticePage read_notice_page(std::string_view page, const NoticeMarkers& markers) {
  NoticePage read;
  read.complete = !markers.end.empty() && page.find(markers.end) != std::string_view::npos;
  read.version = trimmed(field(page, markers.version, markers.end));
  read.notice = field(page, markers.notice, markers.end);
  read.address = trimmed(field(page, markers.address, markers.end));
  read.checksum = trimmed(field(page, markers.checksum, markers.end));
  return read;
}

std::string write_notice_page(const NoticePage& fields, const NoticeMarkers& markers) {
  std::string page;
  const auto add = [&](const std::string& marker, const std::string& value) {
    if (!value.empty()) page += marker + value + markers.end + "\n";
  };
  add(markers.version, fields.version);
  add(markers.notice, fields.notice);
  add(markers.address, fields.address);
  add(markers.checksum, fields.checksum);
  if (page.empty()) page = markers.end + "\n";
  return page;
}

bool is_sha256_hex(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f');
         });
}

bool is_trusted_url(std::string_view url) {
  if (std::any_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f || c == '\\';
      })) {
    return false;
  }
  const std::optional<AddressParts> parts = split_address(url);
  // Credentials in the address could hide the host that is really asked.
  if (!parts || parts->has_userinfo) return false;
  const std::string& scheme = parts->scheme;
  if (scheme != "http" && scheme != "https") return false;
  if (scheme == "https") return true;
  const std::string& host = parts->host;
  return host == "localhost" || host == "[::1]" || is_ipv4_loopback(host);
}

NoticeAction notice_action(const NoticePage& page, std::string_view running_version,
                           std::string_view notice_url) {
  if (!page.complete) return NoticeAction::kNothing;
  const bool other_version = !page.version.empty() && page.version != running_version;
  if (other_version && is_trusted_url(notice_url) && is_trusted_url(page.address) &&
      is_sha256_hex(page.checksum)) {
    return NoticeAction::kUpdate;
  }
  return NoticeAction::kShowNotice;
}

}  // namespace korvane
