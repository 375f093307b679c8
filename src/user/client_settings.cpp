#include "user/client_settings.h"

#include <algorithm>
#include <array>
#include <utility>

#include "text/printable.h"
#include "text/text_utils.h"
#include "web/web_address.h"

namespace korvane {
namespace {

constexpr std::array<std::pair<std::string_view, ClientKind>, 4> kKindNames = {{
    {"transmission", ClientKind::kTransmission},
    {"qbittorrent", ClientKind::kQbittorrent},
    {"aria2", ClientKind::kAria2},
    {"command", ClientKind::kCommand},
}};

}  // namespace

std::string_view client_kind_name(ClientKind kind) {
  for (const auto& [name, each] : kKindNames) {
    if (each == kind) return name;
  }
  return "";
}

std::optional<ClientKind> parse_client_kind(std::string_view name) {
  const std::string lower = ascii_lower(name);
  for (const auto& [text, kind] : kKindNames) {
    if (text == lower) return kind;
  }
  return std::nullopt;
}

bool looks_like_client_address(std::string_view text) {
  const size_t scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return false;
  const std::optional<ClientKind> kind = parse_client_kind(text.substr(0, scheme_end));
  return kind && *kind != ClientKind::kCommand;
}

Status parse_client_address(std::string_view text, ClientSettings& client) {
  const size_t scheme_end = text.find("://");
  const std::optional<ClientKind> kind = scheme_end == std::string_view::npos
                                             ? std::nullopt
                                             : parse_client_kind(text.substr(0, scheme_end));
  if (!kind || *kind == ClientKind::kCommand) {
    return Status::error(
        "客户端地址应为 transmission://、qbittorrent:// 或 aria2:// 开头，如 "
        "transmission://用户:密码@主机:端口");
  }
  std::string_view rest = text.substr(scheme_end + 3);
  std::string user, password;
  // The credentials end at the last "@" before the path.
  const size_t path_start = std::min(rest.find('/'), rest.size());
  const size_t at = rest.substr(0, path_start).rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view credentials = rest.substr(0, at);
    rest = rest.substr(at + 1);
    if (*kind == ClientKind::kAria2) {
      password = percent_decode(credentials);
    } else {
      const size_t colon = credentials.find(':');
      user = percent_decode(credentials.substr(0, colon));
      if (colon != std::string_view::npos) password = percent_decode(credentials.substr(colon + 1));
    }
  }
  const std::string_view host = rest.substr(0, rest.find('/'));
  const std::string shown = std::string(client_kind_name(*kind)) + "://" + std::string(rest);
  const size_t colon = host.rfind(':');
  if (host.empty() || colon == std::string_view::npos || colon + 1 == host.size() ||
      host.substr(colon + 1).find_first_not_of("0123456789") != std::string_view::npos ||
      !is_valid_host(host) || printable(rest) != rest ||
      rest.find_first_of(" \t") != std::string_view::npos) {
    return Status::error("客户端地址 " + printable(shown) +
                         " 无效：应为 主机:端口，如 127.0.0.1:9091");
  }
  client.kind = *kind;
  client.address = std::string(rest);
  client.user = std::move(user);
  client.password = std::move(password);
  return Status::success();
}

const ClientSettings* find_client(const std::vector<ClientSettings>& clients,
                                  std::string_view name) {
  for (const ClientSettings& client : clients) {
    if (client.name == name) return &client;
  }
  return nullptr;
}

std::string client_summary(const ClientSettings& client) {
  std::string text = client.name.empty() ? std::string() : client.name;
  text += "（" + std::string(client_kind_name(client.kind));
  if (client.kind != ClientKind::kCommand && !client.address.empty()) {
    // An http:// address may carry credentials ("http://me:pw@host"): they
    // are left out.
    std::string address = client.address;
    const size_t host_start =
        address.find("://") == std::string::npos ? 0 : address.find("://") + 3;
    const size_t host_end = std::min(address.find('/', host_start), address.size());
    const size_t at = address.rfind('@', host_end);
    if (at != std::string::npos && at >= host_start) address.erase(host_start, at + 1 - host_start);
    text += "，" + address;
  }
  text += "）";
  return printable(text);
}

}  // namespace korvane
