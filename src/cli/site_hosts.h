// Where the engines of a search or of the server ask: their hosts, the demo
// sites under --demo, and the hosts of the command line over both.
#ifndef KORVANE_CLI_SITE_HOSTS_H_
#define KORVANE_CLI_SITE_HOSTS_H_

#include <optional>

#include "demo/demo_sites.h"
#include "engine/engine_hosts.h"
#include "engine/search_engine.h"

namespace korvane::cli {

// With `with_demo`, starts the demo sites in `demo` and lets them play the
// built-in engines' sites; then applies `hosts` (the command line's, which
// stay over the demo's) to `engines`. False, the failure said on standard
// error, when the demo sites cannot start.
bool point_engines_at_sites(bool with_demo, std::optional<DemoSites>& demo,
                            EngineCatalogue& engines, HostOverrides& hosts);

}  // namespace korvane::cli

#endif  // KORVANE_CLI_SITE_HOSTS_H_
