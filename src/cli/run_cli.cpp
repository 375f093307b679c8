#include "cli/run_cli.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli_options.h"
#include "cli/engine_jobs.h"
#include "cli/exit_status.h"
#include "cli/library_jobs.h"
#include "cli/option_checks.h"
#include "cli/search_job.h"
#include "cli/send_jobs.h"
#include "cli/serve_job.h"
#include "cli/site_hosts.h"
#include "cli/standard_output.h"
#include "cli/swarm_jobs.h"
#include "demo/demo_sites.h"
#include "engine/engine_catalogue.h"
#include "engine/engine_hosts.h"
#include "text/printable.h"
#include "user/user_settings.h"

namespace korvane::cli {
namespace {

int usage_error(const std::string& message) {
  std::cerr << "korvane-search: " << message << "\n运行 korvane-search --help 查看用法\n";
  return kExitUsage;
}

// A search of the sites: of the demo's with --demo, which plays the
// built-in engines' sites and the demo's swarm.
int search_sites(const CliOptions& options, CheckedOptions& checked, LoadedEngines& loaded,
                 const std::string& proxy, InterruptWatch& interrupts, const SendRows* send) {
  EngineCatalogue& engines = loaded.engines;
  std::optional<DemoSites> demo;
  if (!point_engines_at_sites(options.demo, demo, engines, checked.hosts)) return kExitFailure;
  SwarmSettings swarm = cli_swarm_settings(loaded.settings, proxy, checked);
  ask_demo_tracker(demo, swarm);
  const std::unique_ptr<LibraryWriter> library = open_library_writer(options, loaded);
  const SiteSearch site_search{
      .options = options,
      .engines = engines,
      .chosen = checked.chosen,
      .search_options = checked.search_options,
      .proxy = proxy,
      .filter = checked.filter,
      .library = library.get(),
      .library_max_rows = loaded.library_max_rows,
      .swarm = {checked.swarm_rows, swarm},
      .send = send,
  };
  return search(site_search, interrupts);
}

}  // namespace

int run_cli(int argc, char** argv, InterruptWatch& interrupts) {
  const ParsedCommandLine parsed = parse_command_line(argc, argv);
  if (parsed.answer) {
    std::cout << *parsed.answer;
    return output_status(0);
  }
  if (!parsed.status) return usage_error(parsed.status.message());
  const CliOptions& options = parsed.options;

  LoadedEngines loaded = load_engines(options.engine_dirs, user_config_dir());
  for (const std::string& problem : loaded.problems) {
    std::cerr << "korvane-search: " << printable(problem) << '\n';
  }
  EngineCatalogue& engines = loaded.engines;
  CheckedOptions checked;
  if (Status s = check_options(options, engines, checked); !s) return usage_error(s.message());
  const std::string proxy = options.proxy.empty() ? loaded.proxy : options.proxy;
  if (options.list_clients || !options.send_to.empty()) {
    warn_if_others_can_read(loaded.settings_file, loaded.settings);
  }

  switch (checked.job) {
    case Job::kClearLibrary:
      return clear_library();
    case Job::kListEngines:
      apply_host_overrides(engines, checked.hosts);
      return list_engines(engines);
    case Job::kCheckEngines:
      apply_host_overrides(engines, checked.hosts);
      return check_engines(engines);
    case Job::kTryEngine:
      return try_engine(*checked.try_engine, options.try_engine[1], options.keyword);
    case Job::kListClients:
      return list_clients(loaded.settings, loaded.settings_file);
    case Job::kSendLinks: {
      ClientSettings client;
      if (Status s = resolve_client(checked.send_client, loaded.settings, client); !s) {
        return usage_error(s.message());
      }
      return send_links(client, checked.send_links, options.quiet, interrupts);
    }
    case Job::kSwarmCheck: {
      SwarmSettings swarm = cli_swarm_settings(loaded.settings, proxy, checked);
      std::optional<DemoSites> demo;
      if (options.demo && !start_demo_sites(demo)) return kExitFailure;
      ask_demo_tracker(demo, swarm);
      return check_swarm_links(options, swarm, open_library_writer(options, loaded).get(),
                               interrupts);
    }
    case Job::kServe:
      return serve(options, checked, loaded, proxy, interrupts);
    case Job::kOfflineSearch:
    case Job::kSearch:
      break;
  }
  // The client is found before the search, so that a wrong name costs none.
  SendRows send{ClientSettings{}, checked.pick};
  if (!checked.pick.empty()) {
    if (Status s = resolve_client(checked.send_client, loaded.settings, send.client); !s) {
      return usage_error(s.message());
    }
  }
  const SendRows* sending = checked.pick.empty() ? nullptr : &send;
  if (checked.job == Job::kOfflineSearch) {
    return offline_search(options, checked.filter, sending, interrupts);
  }
  return search_sites(options, checked, loaded, proxy, interrupts, sending);
}

}  // namespace korvane::cli
