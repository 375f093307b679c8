// Where the engines of a search or of the server ask: their hosts, the demo
// sites under --demo, and the hosts of the command line over both.
#ifndef KORVANE_CLI_SITE_HOSTS_H_
#define KORVANE_CLI_SITE_HOSTS_H_

#include <optional>

#include "demo/demo_sites.h"
#include "engine/engine_hosts.h"
#include "engine/search_engine.h"
#include "swarm/swarm_settings.h"

namespace korvane::cli {

// With `with_demo`, starts the demo sites in `demo` with their swarm
// (start_demo_sites) and lets them play the built-in engines' sites; then
// applies `hosts` (the command line's, which stay over the demo's) to
// `engines`. False, the failure said on standard error, when the demo sites
// cannot start.
bool point_engines_at_sites(bool with_demo, std::optional<DemoSites>& demo,
                            EngineCatalogue& engines, HostOverrides& hosts);

// Starts the demo sites with their swarm in `demo`, so that the magnet links
// of their rows name the swarm's tracker whether or not this run checks
// them. False, the failure said on standard error, when they cannot start.
bool start_demo_sites(std::optional<DemoSites>& demo);

// Under --demo the demo's tracker stands in for the DHT (which stays off):
// it is asked besides each link's own trackers, so that the demo's rows
// without trackers (engines 1 to 3) find the demo's seeder too. Does nothing
// when `demo` runs no swarm.
void ask_demo_tracker(const std::optional<DemoSites>& demo, SwarmSettings& settings);

}  // namespace korvane::cli

#endif  // KORVANE_CLI_SITE_HOSTS_H_
