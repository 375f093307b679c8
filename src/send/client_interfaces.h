// The interfaces send_session.cpp dispatches to, one file each, and what
// they share: the client's address, the state a batch keeps between its
// requests, the requests over src/web and the failures said in the user's
// words. Only src/send includes this header.
//
// Thread-safety: as send_session.h; a ClientSession is used by one thread.
#ifndef KORVANE_SEND_CLIENT_INTERFACES_H_
#define KORVANE_SEND_CLIENT_INTERFACES_H_

#include <atomic>
#include <string>
#include <string_view>

#include "send/magnet_item.h"
#include "text/status.h"
#include "user/client_settings.h"
#include "web/web_access.h"

namespace korvane::send {

// What one batch keeps between its requests to one client.
struct ClientSession {
  ClientSettings client;
  // Not owned, may be null: when it becomes true the request in flight is
  // aborted (within about a second) and a command is stopped.
  const std::atomic<bool>* cancel = nullptr;
  std::string cookies;     // qBittorrent's session cookie, once logged in
  bool logged_in = false;  // qBittorrent: the login was made and is still to be undone
  std::string session_id;  // Transmission's X-Transmission-Session-Id, once given
  // Set by a failure that every further link would meet as well: the client
  // cannot be reached (no connection, no answer, a time-out), it refused
  // the credentials, its program cannot be run, or the batch was cancelled.
  bool ended = false;
  bool cancelled() const { return cancel != nullptr && cancel->load(); }
};

// `client.address` as a URL: "http://" put before HOST:PORT, and
// `default_path` after an address without a path.
std::string client_url(const ClientSettings& client, std::string_view default_path);

// Performs `request` (direct, never through a proxy, with the client
// time-outs, aborted by the session's cancel). A failure to reach the
// client, or an answer of 401 or 403 when `credentials_checked`, is said as
// a Status and ends the session; any other HTTP answer is left to the
// caller in `response`.
Status client_exchange(ClientSession& session, WebRequest& request, WebResponse& response,
                       bool credentials_checked = true);

// "{who} 回答了 HTTP 500 Internal Server Error" and the like, for an answer
// the interface does not expect; 404 says that the address is wrong (and
// ends the session, as not_the_interface).
Status unexpected_answer(ClientSession& session, const WebResponse& response);
// The address answers, but not as the client's interface does: the
// address is wrong (another program, another client). Ends the session.
Status not_the_interface(ClientSession& session, const WebResponse& response);

// "名称（类型，地址）": who is meant in messages.
std::string who(const ClientSettings& client);

// What came back, shortened and made printable for a message.
std::string answer_text(std::string_view body);

// "发送已取消": the failure of a request or command the cancel ended.
Status cancelled_failure();

Status transmission_send(ClientSession& session, const MagnetItem& item);
Status transmission_test(ClientSession& session);
Status qbittorrent_send(ClientSession& session, const MagnetItem& item);
Status qbittorrent_test(ClientSession& session);
// Logs out when the session logged in; a failure is not said.
void qbittorrent_end(ClientSession& session);
Status aria2_send(ClientSession& session, const MagnetItem& item);
Status aria2_test(ClientSession& session);
Status command_send(ClientSession& session, const MagnetItem& item);
Status command_test(const ClientSettings& client);

}  // namespace korvane::send

#endif  // KORVANE_SEND_CLIENT_INTERFACES_H_
