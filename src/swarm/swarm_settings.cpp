#include "swarm/swarm_settings.h"
namespace korvane {
std::vector<DhtNode> public_dht_routers() { return {}; }
std::string default_dht_state_path() { return {}; }
}  // namespace korvane
