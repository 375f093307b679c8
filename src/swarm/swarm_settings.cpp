#include "swarm/swarm_settings.h"

#include "user/user_folders.h"

namespace korvane {

std::vector<DhtNode> public_dht_routers() {
  return {{"router.bittorrent.com", 6881},
          {"router.utorrent.com", 6881},
          {"dht.transmissionbt.com", 6881},
          {"dht.libtorrent.org", 25401}};
}

std::string default_dht_state_path() { return program_file(UserFolder::kState, "dht_state"); }

SwarmSettings swarm_settings_from(const UserSettings& user) {
  SwarmSettings settings;
  settings.extra_trackers = user.swarm_trackers;
  settings.timeout_seconds = static_cast<double>(user.swarm_timeout_seconds);
  settings.concurrency = static_cast<int>(user.swarm_concurrency);
  settings.dht = user.swarm_dht;
  settings.listen = user.swarm_listen;
  settings.proxy = user.proxy;
  settings.dht_state_path = default_dht_state_path();
  return settings;
}

}  // namespace korvane
