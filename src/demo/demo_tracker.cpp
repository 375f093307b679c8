#include "demo/demo_tracker.h"

#include <arpa/inet.h>

#include <algorithm>
#include <optional>

#include "torrent/info_hash.h"

namespace korvane {
namespace {

std::string bencoded(const std::string& text) { return std::to_string(text.size()) + ":" + text; }

std::string failure(const std::string& reason) {
  return "d14:failure reason" + bencoded(reason) + "e";
}

// The 20 bytes of a hash written in 40 hex digits.
std::string hash_bytes(const std::string& hex) {
  const std::optional<InfoHashBytes> bytes = parse_info_hash(hex);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

}  // namespace

DemoTracker::DemoTracker(const std::vector<std::string>& hashes) {
  for (const std::string& hash : hashes) swarms_[hash_bytes(hash)];
}

std::string DemoTracker::announce(const DemoAnnounce& request) {
  in_addr address{};
  if (request.port <= 0 || request.port > 65535 ||
      inet_pton(AF_INET, request.address.c_str(), &address) != 1) {
    return failure("bad peer");
  }
  std::lock_guard lock(mutex_);
  const auto swarm = swarms_.find(request.info_hash);
  if (swarm == swarms_.end()) return failure("torrent not tracked");
  std::map<Peer, bool>& peers = swarm->second;
  const Peer asking{request.address, request.port};
  if (request.stopped) {
    peers.erase(asking);
  } else {
    peers[asking] = request.seed;
  }
  int complete = 0;
  std::string compact;
  for (const auto& [peer, seed] : peers) {
    complete += seed ? 1 : 0;
    if (peer == asking) continue;
    in_addr ip{};
    inet_pton(AF_INET, peer.first.c_str(), &ip);
    compact.append(reinterpret_cast<const char*>(&ip.s_addr), 4);
    compact.push_back(static_cast<char>((peer.second >> 8) & 0xff));
    compact.push_back(static_cast<char>(peer.second & 0xff));
  }
  const int incomplete = static_cast<int>(peers.size()) - complete;
  return "d8:completei" + std::to_string(complete) + "e10:incompletei" +
         std::to_string(incomplete) + "e8:intervali1800e12:min intervali60e5:peers" +
         bencoded(compact) + "e";
}

int DemoTracker::seeds(const std::string& hash) const {
  std::lock_guard lock(mutex_);
  const auto swarm = swarms_.find(hash_bytes(hash));
  if (swarm == swarms_.end()) return 0;
  return static_cast<int>(std::count_if(swarm->second.begin(), swarm->second.end(),
                                        [](const auto& peer) { return peer.second; }));
}

}  // namespace korvane
