#include "send/magnet_sender.h"

#include "search/info_hash.h"
#include "search/magnet_link.h"
#include "search/output_format.h"
#include "send/client_interfaces.h"

namespace korvane {
namespace {

// The decoded "dn" of a link ("+" read as a space), or "".
std::string display_name(std::string_view magnet) {
  const size_t query = magnet.find('?');
  if (query == std::string_view::npos) return "";
  std::string_view rest = magnet.substr(query + 1);
  while (!rest.empty()) {
    const size_t amp = std::min(rest.find('&'), rest.size());
    const std::string_view part = rest.substr(0, amp);
    if (part.starts_with("dn=")) {
      std::string value(part.substr(3));
      for (char& c : value) c = c == '+' ? ' ' : c;
      return printable(percent_decode(value));
    }
    rest.remove_prefix(std::min(amp + 1, rest.size()));
  }
  return "";
}

}  // namespace

MagnetItem magnet_item(std::string_view magnet, std::string name) {
  MagnetItem item;
  item.magnet = std::string(magnet);
  item.name = name.empty() ? display_name(magnet) : std::move(name);
  item.hash = normalize_info_hash(magnet_hash_text(magnet));
  return item;
}

Status send_magnet(const ClientSettings& client, const MagnetItem& item) {
  if (!is_well_formed_magnet(item.magnet)) {
    return Status::error("\"" + printable(item.magnet.substr(0, 80)) +
                         "\" 不是格式正确的磁力链接（magnet:?xt=urn:btih:…），没有发送");
  }
  switch (client.kind) {
    case ClientKind::kTransmission:
      return send::transmission_send(client, item);
    case ClientKind::kQbittorrent:
      return send::qbittorrent_send(client, item);
    case ClientKind::kAria2:
      return send::aria2_send(client, item);
    case ClientKind::kCommand:
      return send::command_send(client, item);
  }
  return Status::error("不认识的客户端类型");
}

Status test_client(const ClientSettings& client) {
  switch (client.kind) {
    case ClientKind::kTransmission:
      return send::transmission_test(client);
    case ClientKind::kQbittorrent:
      return send::qbittorrent_test(client);
    case ClientKind::kAria2:
      return send::aria2_test(client);
    case ClientKind::kCommand:
      return send::command_test(client);
  }
  return Status::error("不认识的客户端类型");
}

}  // namespace korvane
