// A batch of magnet links handed to one torrent client as one session: one
// login (qBittorrent) or session id (Transmission) for the whole batch, a
// logout at its end, and an end to the batch at the first failure that every
// further link would meet too (the client cannot be reached or does not
// answer in time, it refuses the credentials, the address is another
// program's, the command cannot be run), while a refusal of one link (a
// link the client does not take, a command that fails for it) leaves the
// batch going. A cancel flag ends the batch at once: the request in flight
// is aborted within about a second and a command of the user's is stopped
// (SIGTERM, SIGKILL a second later).
//
// Thread-safety: a session is used by one thread; any thread may set the
// cancel flag. Sessions of any number of threads may run at once.
#ifndef KORVANE_SEND_SEND_SESSION_H_
#define KORVANE_SEND_SEND_SESSION_H_

#include <atomic>
#include <memory>

#include "send/magnet_item.h"
#include "text/status.h"
#include "user/client_settings.h"

namespace korvane {

namespace send {
struct ClientSession;
}

class SendSession {
 public:
  // `cancel` is not owned and may be null; it must outlive the session.
  explicit SendSession(const ClientSettings& client, const std::atomic<bool>* cancel = nullptr);
  // Ends the session (end()).
  ~SendSession();
  SendSession(const SendSession&) = delete;
  SendSession& operator=(const SendSession&) = delete;

  // Hands `item.magnet` to the client, as send_magnet() in magnet_sender.h
  // says. After the session has ended, refuses at once without a request.
  Status send(const MagnetItem& item);
  // Checks that the client answers and accepts its credentials, without
  // adding anything; for a command, that its program can be found and run.
  Status test();
  // True once a failure that ends the batch (above) or a cancel came: the
  // links not yet sent go unsent.
  bool ended() const;
  // True once the cancel flag was seen set.
  bool cancelled() const;
  // Logs out of qBittorrent when the session logged in and the client still
  // answers. Later calls do nothing.
  void end();

 private:
  std::unique_ptr<send::ClientSession> session_;
  Status ending_;  // the failure that ended the session
};

}  // namespace korvane

#endif  // KORVANE_SEND_SEND_SESSION_H_
