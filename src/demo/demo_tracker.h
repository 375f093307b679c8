// The tracker of the demo's swarm: HTTP announces (BEP 3, with compact peer
// lists) for the hashes it is given, answered from the peers that announced
// them. It keeps each peer (address and port) with whether it seeds, drops
// it on "stopped", and refuses hashes it does not track, as a private
// tracker's whitelist does. Safe on any thread.
#ifndef KORVANE_DEMO_DEMO_TRACKER_H_
#define KORVANE_DEMO_DEMO_TRACKER_H_

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace korvane {

// One announce, as the query of GET /announce gives it.
struct DemoAnnounce {
  std::string info_hash;  // its 20 bytes
  std::string address;    // the peer's IPv4 address, "127.0.0.1"
  int port = 0;
  bool seed = false;     // left=0
  bool stopped = false;  // event=stopped
};

class DemoTracker {
 public:
  // `hashes`: 40 hex digits each.
  explicit DemoTracker(const std::vector<std::string>& hashes);

  // The bencoded answer: "complete", "incomplete", "interval", "min
  // interval" and "peers" (6 bytes each, the asking peer left out); a
  // "failure reason" for a hash it does not track or a peer without port.
  std::string announce(const DemoAnnounce& request);

  // How many peers seed the torrent of `hash` (40 hex digits).
  int seeds(const std::string& hash) const;

 private:
  using Peer = std::pair<std::string, int>;  // address, port
  mutable std::mutex mutex_;
  // By the hash's 20 bytes: each peer, and whether it seeds.
  std::map<std::string, std::map<Peer, bool>> swarms_;
};

}  // namespace korvane

#endif  // KORVANE_DEMO_DEMO_TRACKER_H_
