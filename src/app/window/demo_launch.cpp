#include "app/window/demo_launch.h"

#include "demo/demo_sites.h"

namespace korvane {

struct DemoLaunch::Sites {
  DemoSites sites;
};

DemoLaunch::DemoLaunch() = default;
DemoLaunch::~DemoLaunch() = default;

bool DemoLaunch::start(const EngineCatalogue& engines, HostOverrides& hosts, QString& error,
                       const std::string& notice_page) {
  sites_ = std::make_unique<Sites>();
  DemoOptions options;
  options.notice_page = notice_page;
  options.swarm = true;
  if (!sites_->sites.start(options)) {
    sites_.reset();
    error = QStringLiteral("演示站点无法在 127.0.0.1 上监听");
    return false;
  }
  for (const auto& [number, host] : sites_->sites.host_overrides(engines)) hosts[number] = host;
  return true;
}

std::string DemoLaunch::notice_url() const { return sites_ ? sites_->sites.notice_url() : ""; }

std::string DemoLaunch::tracker_url() const { return sites_ ? sites_->sites.tracker_url() : ""; }

}  // namespace korvane
