// The checks of korvane-search's options: their values and the job their
// combination asks for. Each fault is a Status whose message (in Chinese)
// is what the user reads; none prints anything.
#ifndef KORVANE_CLI_OPTION_CHECKS_H_
#define KORVANE_CLI_OPTION_CHECKS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/send_jobs.h"
#include "engine/engine_hosts.h"
#include "engine/search_engine.h"
#include "search/search_run.h"
#include "text/status.h"
#include "torrent/row_filter.h"

namespace korvane::cli {

// What a command line asks korvane-search to do, in the order in which one
// option wins over the others.
enum class Job {
  kClearLibrary,   // --clear-library
  kListEngines,    // --list-engines
  kCheckEngines,   // --check-engines
  kTryEngine,      // --try-engine
  kListClients,    // --list-clients
  kSendLinks,      // --send-to CLIENT MAGNET…
  kSwarmCheck,     // --swarm
  kServe,          // --serve
  kOfflineSearch,  // --offline
  kSearch,
};

// The options checked and read: the job and what it needs.
struct CheckedOptions {
  Job job = Job::kSearch;
  HostOverrides hosts;
  SearchOptions search_options;
  const SearchEngine* try_engine = nullptr;  // kTryEngine: the engine named
  std::vector<size_t> chosen;                // searches: the engines chosen
  RowFilter filter;                          // searches
  // The swarm check: rows of a search to check (--swarm-rows), and the time
  // limit and concurrency given (0: the settings').
  size_t swarm_rows = 0;
  int swarm_timeout_seconds = 0;
  int swarm_concurrency = 0;
  // --no-dht, or --demo (whose swarm is on loopback): the DHT stays off.
  bool swarm_no_dht = false;
  // --send-to: the client as given; the links (kSendLinks) or the rows of
  // the search to send (--pick; empty when nothing is sent).
  std::string send_client;
  std::vector<std::string> send_links;
  RowPick pick;
  // --serve: the address and port to listen on.
  std::string listen_address = "127.0.0.1";
  int listen_port = 9117;
};

// --listen ADDR:PORT (an IPv6 address in brackets) into `checked`.
Status read_listen(const CliOptions& options, CheckedOptions& checked);

// --host: each N=HOST[:PORT] into `hosts`.
Status read_host_overrides(const CliOptions& options, const EngineCatalogue& engines,
                           HostOverrides& hosts);
// --timeout, --max-page and --max-next-pages into `search_options`.
Status read_search_limits(const CliOptions& options, SearchOptions& search_options);
// --proxy.
Status check_proxy(const CliOptions& options);
// The engines `choice` names: "all" (or "全部"), or numbers and labels
// separated by commas, each once, into `chosen`.
Status choose_engines(const EngineCatalogue& engines, const std::string& choice,
                      std::vector<size_t>& chosen);
// --format and --health.
Status check_format(const CliOptions& options);
// --include, --exclude, --min-size and --max-size into `filter`.
Status read_row_filter(const CliOptions& options, RowFilter& filter);
// --swarm-rows, --swarm-timeout, --swarm-concurrency and --no-dht (or --demo) into
// `checked`.
Status read_swarm_options(const CliOptions& options, CheckedOptions& checked);
// --send-to and --pick into `checked` (job kSendLinks, or the pick of a
// search); faults of their combination with the other options.
Status read_send_options(const CliOptions& options, CheckedOptions& checked);
// The keyword of a search.
Status check_keyword(const CliOptions& options);

// Every check that the job `options` ask for needs, in the order their
// faults are said (the first one found is returned); `checked` is complete
// on success.
Status check_options(const CliOptions& options, const EngineCatalogue& engines,
                     CheckedOptions& checked);

}  // namespace korvane::cli

#endif  // KORVANE_CLI_OPTION_CHECKS_H_
