#include "cli/site_hosts.h"

#include <iostream>

namespace korvane::cli {

bool point_engines_at_sites(bool with_demo, std::optional<DemoSites>& demo,
                            EngineCatalogue& engines, HostOverrides& hosts) {
  if (with_demo) {
    demo.emplace();
    if (!demo->start(DemoOptions{})) {
      std::cerr << "korvane-search: 演示站点无法启动\n";
      return false;
    }
    hosts.merge(demo->host_overrides(engines));  // the hosts given on the command line stay
  }
  apply_host_overrides(engines, hosts);
  return true;
}

}  // namespace korvane::cli
