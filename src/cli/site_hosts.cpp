#include "cli/site_hosts.h"

#include <iostream>

namespace korvane::cli {

bool start_demo_sites(std::optional<DemoSites>& demo) {
  demo.emplace();
  DemoOptions options;
  options.swarm = true;
  if (!demo->start(options)) {
    std::cerr << "korvane-search: 演示站点无法启动\n";
    return false;
  }
  return true;
}

bool point_engines_at_sites(bool with_demo, std::optional<DemoSites>& demo,
                            EngineCatalogue& engines, HostOverrides& hosts) {
  if (with_demo) {
    if (!start_demo_sites(demo)) return false;
    hosts.merge(demo->host_overrides(engines));  // the hosts given on the command line stay
  }
  apply_host_overrides(engines, hosts);
  return true;
}

void ask_demo_tracker(const std::optional<DemoSites>& demo, SwarmSettings& settings) {
  if (demo && !demo->tracker_url().empty()) settings.extra_trackers.push_back(demo->tracker_url());
}

}  // namespace korvane::cli
