// Where the engines' hosts and the search proxy come from. The built-in
// hosts are placeholders; a user points an engine at its site with, from
// weakest to strongest, the settings file, the environment
// (KORVANE_ENGINE1_HOST ...) or an override given by a front end (the
// command line's --host, the demo).
#ifndef KORVANE_SEARCH_ENGINE_HOSTS_H_
#define KORVANE_SEARCH_ENGINE_HOSTS_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "search/search_engine.h"
#include "text/status.h"

namespace korvane {

// Engine number (1-based) to host[:port].
using HostOverrides = std::map<int, std::string>;

// host, or [v6-address], each with an optional :port (1 to 65535).
bool is_valid_host(std::string_view text);

// Reads "N=HOST[:PORT]", N an engine's number or label in `engines`; false
// for anything else (an engine that is not there, an empty host, a host with a
// path, spaces or a scheme).
bool parse_host_override(std::string_view text, const EngineCatalogue& engines, HostOverrides& out);

// KORVANE_ENGINEn_HOST for each engine n that has it set and non-empty; a
// value that is no host is left out and named in `problems`.
HostOverrides hosts_from_environment(int engine_count,
                                     std::vector<std::string>* problems = nullptr);

// Points `engine` at `host`, a host the user set: the definition's host is
// kept in SearchEngine::definition_host, for the order in which a search
// tries an engine's hosts (host_memory.h). "" gives the engine back the host
// its definition names.
void set_user_host(SearchEngine& engine, const std::string& host);

// The engine's mirrors in a few words, "（镜像 b.example.org、c.example.net:8080）",
// to stand beside its host; "" for an engine without mirrors.
std::string mirrors_text(const SearchEngine& engine);

// Sets the host of each engine named in `overrides` (set_user_host).
void apply_host_overrides(EngineCatalogue& engines, const HostOverrides& overrides);

// The user's settings file, engines.json:
//   {"hosts": {"引擎1": "example.org", "2": "example.net:8080"},
//    "proxy": "socks5://127.0.0.1:1080",
//    "notice": true, "notice_url": "https://example.org/notice.txt"}
// A host is keyed by the engine's label or its number. "notice" false turns
// the desktop program's notice check at start off; "notice_url" replaces the
// notice page's address.
inline constexpr long long kDefaultLibraryMaxRows = 2000000;

struct UserSettings {
  std::map<std::string, std::string> hosts;
  std::string proxy;
  bool notice = true;
  std::string notice_url;
  // The local library: kept or not, and at most how many torrents.
  bool library = true;
  long long library_max_rows = kDefaultLibraryMaxRows;
};

// $XDG_CONFIG_HOME/korvane (else ~/.config/korvane); "" when neither is set.
std::string user_config_dir();
// user_config_dir() + "/engines.json", or "".
std::string settings_path();

// Reads the settings at `path`. A missing file gives empty settings and OK;
// an unreadable or malformed file, or a bad entry, gives a message naming the
// file and the entry (the good entries are still read).
Status read_settings(const std::string& path, UserSettings& settings);
// The same for settings text at hand; `name` stands for the file in messages.
Status parse_settings(std::string_view text, const std::string& name, UserSettings& settings);

// Applies the settings' hosts to the engines they name; an entry naming no
// engine is reported in `problems`.
void apply_settings_hosts(EngineCatalogue& engines, const UserSettings& settings,
                          const std::string& path, std::vector<std::string>* problems);

// Changes (or, with an empty value, removes) one host or the proxy in the
// settings file at `path`, keeping everything else the file holds.
Status save_setting_host(const std::string& path, const std::string& label,
                         const std::string& host);
Status save_setting_proxy(const std::string& path, const std::string& proxy);

// An absolute http:// or https:// address with a host and no blanks or
// control characters.
bool is_web_address(std::string_view text);

// A proxy as libcurl takes it: [scheme://][user:password@]host[:port] with
// scheme http, https, socks4, socks4a, socks5 or socks5h; "" means none.
bool is_valid_proxy(std::string_view proxy);

}  // namespace korvane

#endif  // KORVANE_SEARCH_ENGINE_HOSTS_H_
