// Handing magnet links to the user's torrent clients, each through its own
// remote-control interface (Transmission's RPC, qBittorrent's Web API v2,
// aria2's JSON-RPC) or a command of the user's, and testing that a client
// answers and takes the credentials.
//
// Every failure is a Status whose message says in Chinese what went wrong:
// the client cannot be reached (not running, wrong address or port), it
// refused the user name or password, or it refused the link (with the
// client's own words). No message holds the password or token.
//
// Each call here is a session of its own (send_session.h): a batch of links
// goes through one SendSession instead, for one login and a batch that ends
// at the first client that cannot be reached.
//
// Thread-safety: send_magnet() and test_client() may run on any number of
// threads at once; each call blocks its thread until the client has
// answered (at most about kClientTimeoutSeconds per request, kCommandSeconds
// for a command).
#ifndef KORVANE_SEND_MAGNET_SENDER_H_
#define KORVANE_SEND_MAGNET_SENDER_H_

#include "send/magnet_item.h"
#include "text/status.h"
#include "user/client_settings.h"

namespace korvane {

// Hands `item.magnet` to `client`. The link must be well-formed
// (is_well_formed_magnet); a malformed one is refused before anything is
// sent. Success means the client accepted the link (a torrent it already
// had counts as accepted).
Status send_magnet(const ClientSettings& client, const MagnetItem& item);

// Checks that `client` answers and accepts its credentials, without adding
// anything; for a command, that its program can be found and run.
Status test_client(const ClientSettings& client);

}  // namespace korvane

#endif  // KORVANE_SEND_MAGNET_SENDER_H_
