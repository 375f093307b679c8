// How the swarm checker's session behaves: limits, trackers, DHT, proxy and
// which ports it opens.
//
// Ports. A session needs a UDP socket for the DHT, UDP trackers and uTP, and
// libtorrent only sends those from its listen sockets; with no listen socket
// (an empty listen_interfaces) there would be no DHT and no UDP tracker, and
// most public torrents could not be checked. So the checker binds a port the
// system picks on every interface ("0.0.0.0:0,[::]:0"), but unless the user
// allows incoming connections (`listen`):
//   - incoming TCP and uTP peer connections are turned off
//     (enable_incoming_tcp / enable_incoming_utp): a peer that connects is
//     dropped at once;
//   - the DHT node is read-only (dht_read_only): it answers no query, so no
//     node keeps it in its routing table, and it announces no port;
//   - UPnP, NAT-PMP and local service discovery are always off, so no port
//     is ever mapped on a router and nothing is broadcast on the local
//     network.
// Outgoing connections (outgoing_interfaces) are left to the system's
// routing. With a proxy, libtorrent opens no listen socket of its own but one
// that only talks to the proxy (and accepts nothing), so `listen` has no
// effect then.
#ifndef KORVANE_SWARM_SWARM_SETTINGS_H_
#define KORVANE_SWARM_SWARM_SETTINGS_H_

#include <string>
#include <utility>
#include <vector>

#include "user/user_settings.h"

namespace korvane {

// A DHT node to start from: host name or address, and port.
using DhtNode = std::pair<std::string, int>;

// The usual public routers a DHT starts from when it knows no node yet.
std::vector<DhtNode> public_dht_routers();

struct SwarmSettings {
  // Trackers asked besides those of each link (announce addresses).
  std::vector<std::string> extra_trackers;
  // A check that has no metadata (and scrape) by then ends.
  double timeout_seconds = static_cast<double>(kDefaultSwarmTimeoutSeconds);
  // Checks running at once; the others wait their turn.
  int concurrency = static_cast<int>(kDefaultSwarmConcurrency);
  bool dht = true;
  // The nodes the DHT starts from; public_dht_routers() for real use, a
  // loopback node (or none) in tests.
  std::vector<DhtNode> dht_bootstrap_nodes = public_dht_routers();
  // DHT routing and search keep one node per address range by default;
  // false lets a DHT of several nodes on one address (tests on loopback) work.
  bool dht_restrict_ips = true;
  // Accept incoming peer connections and answer DHT queries (see above).
  bool listen = false;
  // The listen interfaces; "" for "0.0.0.0:0,[::]:0". Tests give
  // "127.0.0.1:0".
  std::string listen_interfaces;
  // The search's proxy (http://, socks4://, socks5://host:port, with an
  // optional user:password@), for trackers, peers and (socks5) the DHT.
  // "" for none.
  std::string proxy;
  // The file the DHT's state (its node id and the nodes it knew) is kept in
  // between runs, so that a later check starts fast; "" keeps none.
  std::string dht_state_path;
};

// The state folder's file for the DHT state (user_folders), or "".
std::string default_dht_state_path();

// The settings of the user's settings file (swarm_* keys and the proxy),
// with the DHT state in the state folder.
SwarmSettings swarm_settings_from(const UserSettings& user);

}  // namespace korvane

#endif  // KORVANE_SWARM_SWARM_SETTINGS_H_
