#include "send/magnet_sender.h"

#include "send/send_session.h"

namespace korvane {

Status send_magnet(const ClientSettings& client, const MagnetItem& item) {
  return SendSession(client).send(item);
}

Status test_client(const ClientSettings& client) { return SendSession(client).test(); }

}  // namespace korvane
