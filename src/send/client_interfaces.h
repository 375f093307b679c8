// The interfaces magnet_sender.cpp dispatches to, one file each, and what
// they share: the client's address, its requests over src/web and the
// failures said in the user's words. Only src/send includes this header.
//
// Thread-safety: as magnet_sender.h.
#ifndef KORVANE_SEND_CLIENT_INTERFACES_H_
#define KORVANE_SEND_CLIENT_INTERFACES_H_

#include <string>
#include <string_view>

#include "send/magnet_item.h"
#include "text/status.h"
#include "user/client_settings.h"
#include "web/web_access.h"

namespace korvane::send {

// `client.address` as a URL: "http://" put before HOST:PORT, and
// `default_path` after an address without a path.
std::string client_url(const ClientSettings& client, std::string_view default_path);

// Performs `request` (direct, never through a proxy, with the client
// time-outs). A failure to reach the client, or an answer of 401 or 403 when
// `credentials_checked`, is said as a Status; any other HTTP answer is left
// to the caller in `response`.
Status client_exchange(const ClientSettings& client, WebRequest& request, WebResponse& response,
                       bool credentials_checked = true);

// "{who} 回答了 HTTP 500 Internal Server Error" and the like, for an answer
// the interface does not expect; 404 says that the address is wrong.
Status unexpected_answer(const ClientSettings& client, const WebResponse& response);
// The address answers, but not as the client's interface does: the
// address is wrong (another program, another client).
Status not_the_interface(const ClientSettings& client, const WebResponse& response);

// "名称（类型，地址）": who is meant in messages.
std::string who(const ClientSettings& client);

// What came back, shortened and made printable for a message.
std::string answer_text(std::string_view body);

Status transmission_send(const ClientSettings& client, const MagnetItem& item);
Status transmission_test(const ClientSettings& client);
Status qbittorrent_send(const ClientSettings& client, const MagnetItem& item);
Status qbittorrent_test(const ClientSettings& client);
Status aria2_send(const ClientSettings& client, const MagnetItem& item);
Status aria2_test(const ClientSettings& client);
Status command_send(const ClientSettings& client, const MagnetItem& item);
Status command_test(const ClientSettings& client);

}  // namespace korvane::send

#endif  // KORVANE_SEND_CLIENT_INTERFACES_H_
