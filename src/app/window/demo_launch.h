// korvane --demo: the demo sites (with their swarm) started inside the
// program on a loopback port, with the built-in engines pointed at them.
#ifndef KORVANE_APP_DEMO_LAUNCH_H_
#define KORVANE_APP_DEMO_LAUNCH_H_

#include <QString>
#include <memory>
#include <string>

#include "engine/engine_hosts.h"

namespace korvane {

class DemoLaunch {
 public:
  DemoLaunch();
  // Stops the demo sites.
  ~DemoLaunch();
  DemoLaunch(const DemoLaunch&) = delete;
  DemoLaunch& operator=(const DemoLaunch&) = delete;

  // Starts the demo sites and sets, in `hosts`, the host of each built-in
  // engine of `engines` (its `builtin` flag set) to them; the
  // user's own engines keep their hosts. The sites also serve
  // `notice_page` (when not empty) at notice_url(). False with `error` set
  // when the sites cannot run.
  bool start(const EngineCatalogue& engines, HostOverrides& hosts, QString& error,
             const std::string& notice_page = {});
  // The address of the notice page; "" when the sites do not run.
  std::string notice_url() const;
  // The demo swarm's tracker; "" when the sites or their swarm do not run.
  std::string tracker_url() const;

 private:
  struct Sites;
  std::unique_ptr<Sites> sites_;
};

}  // namespace korvane

#endif  // KORVANE_APP_DEMO_LAUNCH_H_
