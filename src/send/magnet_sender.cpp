#include "send/magnet_sender.h"

#include "send/client_interfaces.h"
#include "text/printable.h"
#include "torrent/info_hash.h"
#include "torrent/magnet_link.h"

namespace korvane {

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
