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
  const std::optional<ClientKind> kind = parse_client_kind(address_scheme(text));
  return kind && *kind != ClientKind::kCommand && !address_scheme(text).empty();
}

Status parse_client_address(std::string_view text, ClientSettings& client) {
  const std::string scheme = address_scheme(text);
  const std::optional<ClientKind> kind = scheme.empty() ? std::nullopt : parse_client_kind(scheme);
  if (!kind || *kind == ClientKind::kCommand) {
    return Status::error(
        "客户端地址应为 transmission://、qbittorrent:// 或 aria2:// 开头，如 "
        "transmission://用户:密码@主机:端口");
  }
  const std::optional<AddressParts> parts = split_address(text);
  const auto refused = [&](std::string_view why) {
    return Status::error("客户端地址 " + printable(address_without_userinfo(text)) + " 无效：" +
                         std::string(why));
  };
  if (!parts) {
    return refused(
        "应为 主机:端口，如 127.0.0.1:9091；用户名和密码中的 @、: 和 % 应写作 %40、%3A 和 %25");
  }
  if (parts->port == 0 || !is_valid_host(parts->host_port())) {
    return refused("应为 主机:端口，如 127.0.0.1:9091");
  }
  client.kind = *kind;
  client.address = parts->host_port();
  if (parts->path != "/") client.address += parts->path;
  if (!parts->query.empty()) client.address += "?" + parts->query;
  if (*kind == ClientKind::kAria2) {
    // The token is the whole user part, a ":" in it included.
    client.user.clear();
    client.password = parts->user + (parts->password.empty() ? "" : ":" + parts->password);
  } else {
    client.user = parts->user;
    client.password = parts->password;
  }
  return Status::success();
}

const ClientSettings* find_client(const std::vector<ClientSettings>& clients,
                                  std::string_view name) {
  for (const ClientSettings& client : clients) {
    if (client.name == name) return &client;
  }
  return nullptr;
}

ClientSettings credentials_out_of_address(ClientSettings client) {
  if (client.kind == ClientKind::kCommand) return client;
  const std::optional<AddressParts> parts = split_address(client.address);
  if (!parts || !parts->has_userinfo) return client;
  if (client.kind == ClientKind::kAria2) {
    if (client.password.empty()) {
      client.password = parts->user + (parts->password.empty() ? "" : ":" + parts->password);
    }
  } else {
    if (client.user.empty()) client.user = parts->user;
    if (client.password.empty()) client.password = parts->password;
  }
  client.address = address_without_userinfo(client.address);
  return client;
}

std::string client_summary(const ClientSettings& client) {
  std::string text = client.name.empty() ? std::string() : client.name;
  text += "（" + std::string(client_kind_name(client.kind));
  if (client.kind != ClientKind::kCommand && !client.address.empty()) {
    // An http:// address may carry credentials ("http://me:pw@host"): they
    // are left out.
    text += "，" + address_without_userinfo(client.address);
  }
  text += "）";
  return printable(text);
}

}  // namespace korvane
