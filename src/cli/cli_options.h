// The options of korvane-search and their reading from the command line
// (CLI11, its messages and help in Chinese).
#ifndef KORVANE_CLI_CLI_OPTIONS_H_
#define KORVANE_CLI_CLI_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

#include "text/status.h"

namespace korvane::cli {

// Every option as given: values are kept as text and checked later
// (option_checks.h), so that each fault is said in the user's language.
struct CliOptions {
  std::string engine = "1";
  std::vector<std::string> hosts;
  std::vector<std::string> engine_dirs;
  std::string proxy;
  bool demo = false;
  std::string format;
  bool quiet = false;
  std::string timeout = "30";
  std::string max_page = "8";  // MiB
  std::string max_next_pages;  // "" for each engine's own cap
  bool list_engines = false;
  bool check_engines = false;
  std::vector<std::string> try_engine;  // N and a page file
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  std::string min_size;
  std::string max_size;
  bool health = false;
  bool offline = false;
  bool no_library = false;
  bool clear_library = false;
  // The swarm check: links to check (each a magnet link, a bare hash, or
  // "-" for links read from standard input), or the rows of a search to
  // check; its time limit per torrent and checks at once ("" for the
  // settings'); the DHT left out (the settings' swarm_dht otherwise).
  std::vector<std::string> swarm;
  std::string swarm_rows;
  std::string swarm_timeout;
  std::string swarm_concurrency;
  bool no_dht = false;
  // Sending to a torrent client: the client (a name of the settings or an
  // address) and the links to send ("-" for standard input), or with
  // --pick the rows of a search to send.
  std::vector<std::string> send_to;
  std::string pick;
  bool list_clients = false;
  // The Torznab server: serve until stopped, on this address ("" for
  // 127.0.0.1:9117), or only show its API key.
  bool serve = false;
  std::string listen;
  bool show_api_key = false;
  std::string keyword;
};

// A command line read.
struct ParsedCommandLine {
  CliOptions options;
  // A fault of the command line's form (an unknown option, a value too
  // many or missing), in Chinese; success when it could be read.
  Status status;
  // With --help or --version: what goes to standard output, and nothing
  // else is done.
  std::optional<std::string> answer;
};

// Reads `argv` (the program's name first).
ParsedCommandLine parse_command_line(int argc, const char* const* argv);

}  // namespace korvane::cli

#endif  // KORVANE_CLI_CLI_OPTIONS_H_
