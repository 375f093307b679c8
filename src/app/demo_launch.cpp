#include "app/demo_launch.h"

#include "demo/demo_sites.h"
#include "search/engine_catalogue.h"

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
  if (!sites_->sites.start(options)) {
    sites_.reset();
    error = QStringLiteral("演示站点无法在 127.0.0.1 上监听");
    return false;
  }
  // The built-in engines come first, in their own order, so built-in engine
  // n stands at place n; one replaced by a user's file is no longer built in.
  const HostOverrides demo_hosts = sites_->sites.host_overrides();
  for (size_t i = 0; i < engines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    const auto demo_host = demo_hosts.find(number);
    if (engines[i].builtin && demo_host != demo_hosts.end()) {
      hosts[number] = demo_host->second;
    }
  }
  return true;
}

std::string DemoLaunch::notice_url() const { return sites_ ? sites_->sites.notice_url() : ""; }

}  // namespace korvane
