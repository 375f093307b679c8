/*
 * Routes each send and test to the function for the client's kind, over one send::ClientSession
 * that holds the settings, the cancel flag and the batch's state. Once that state is marked ended,
 * or the cancel flag is seen, later calls return at once: a cancel failure, or the status saved in
 * ending_. Only qBittorrent sessions log out at the end, and the destructor does this too.
 */
#include "send/send_session.h"

#include "send/client_interfaces.h"
#include "text/printable.h"
#include "torrent/magnet_link.h"

namespace korvane {

SendSession::SendSession(const ClientSettings& client, const std::atomic<bool>* cancel)
    : session_(std::make_unique<send::ClientSession>()) {
  session_->client = client;
  session_->cancel = cancel;
}

SendSession::~SendSession() { end(); }

bool SendSession::ended() const { return session_->ended || session_->cancelled(); }

bool SendSession::cancelled() const { return session_->cancelled(); }

Status SendSession::send(const MagnetItem& item) {
  // The cancel is checked first, so a cancelled session reports the cancel rather than an earlier
  // failure.
  if (ended()) return cancelled() ? send::cancelled_failure() : ending_;
  // A malformed link is refused before any request and leaves the batch going.
  if (!is_well_formed_magnet(item.magnet)) {
    return Status::error("\"" + printable(item.magnet.substr(0, 80)) +
                         "\" 不是格式正确的磁力链接（magnet:?xt=urn:btih:…），没有发送");
  }
  Status status = Status::error("不认识的客户端类型");
  switch (session_->client.kind) {
    case ClientKind::kTransmission:
      status = send::transmission_send(*session_, item);
      break;
    case ClientKind::kQbittorrent:
      status = send::qbittorrent_send(*session_, item);
      break;
    case ClientKind::kAria2:
      status = send::aria2_send(*session_, item);
      break;
    case ClientKind::kCommand:
      status = send::command_send(*session_, item);
      break;
  }
  // Saved only when this call ended the session, since an already-ended one returned above.
  if (session_->ended) ending_ = status;
  return status;
}

Status SendSession::test() {
  if (ended()) return cancelled() ? send::cancelled_failure() : ending_;
  Status status = Status::error("不认识的客户端类型");
  switch (session_->client.kind) {
    case ClientKind::kTransmission:
      status = send::transmission_test(*session_);
      break;
    case ClientKind::kQbittorrent:
      status = send::qbittorrent_test(*session_);
      break;
    case ClientKind::kAria2:
      status = send::aria2_test(*session_);
      break;
    case ClientKind::kCommand:
      status = send::command_test(session_->client);
      break;
  }
  if (session_->ended) ending_ = status;
  return status;
}

void SendSession::end() {
  // Safe to repeat: qbittorrent_end clears logged_in before logging out.
  if (session_->client.kind == ClientKind::kQbittorrent) send::qbittorrent_end(*session_);
}

}  // namespace korvane
