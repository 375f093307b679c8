#include "send/magnet_sender.h"

#include "search/info_hash.h"
#include "search/magnet_link.h"
#include "search/output_format.h"
#include "send/client_interfaces.h"

namespace korvane {

MagnetItem magnet_item(std::string_view magnet, std::string name) {
  MagnetItem item;
  item.magnet = std::string(magnet);
  item.name = name.empty() ? printable(magnet_display_name(magnet)) : std::move(name);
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
