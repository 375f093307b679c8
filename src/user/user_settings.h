// The user's settings file, engines.json in the program's config folder:
//   {"hosts": {"引擎1": "example.org", "2": "example.net:8080"},
//    "proxy": "socks5://127.0.0.1:1080",
//    "notice": true, "notice_url": "https://example.org/notice.txt",
//    "library": true, "library_max_rows": 2000000,
//    "swarm_trackers": ["udp://tracker.example.org:1337/announce"],
//    "swarm_timeout_seconds": 30, "swarm_concurrency": 8, "swarm_dht": true,
//    "swarm_listen": false, "swarm_rows": 0,
//    "clients": [{"name": "nas", "kind": "transmission", "address": "192.168.1.2:9091",
//                 "user": "me", "password": "..."},
//                {"name": "qb", "kind": "qbittorrent", "address": "http://127.0.0.1:8080",
//                 "user": "admin", "password": "...", "category": "movies",
//                 "save_path": "/data/movies"},
//                {"name": "aria", "kind": "aria2", "address": "127.0.0.1:6800",
//                 "token": "..."},
//                {"name": "mine", "kind": "command",
//                 "command": ["/usr/local/bin/add-torrent", "{magnet}", "{name}"]}],
//    "default_client": "nas",
//    "serve_api_key": "0123456789abcdef0123456789abcdef",
//    "serve_time_budget_seconds": 20, "serve_live_searches": 4}
// A host is keyed by the engine's label or its number. "notice" false turns
// the desktop program's notice check at start off; "notice_url" replaces the
// notice page's address. "library" false keeps no local library;
// "library_max_rows" caps the torrents it holds. The swarm_* keys shape the
// swarm check (src/swarm): trackers asked besides a link's own, the time
// limit of one check, how many run at once, the DHT, whether incoming peer
// connections are accepted, and how many rows of every search the window
// checks (0: none). "clients" lists the torrent clients that links can be
// sent to (client_settings.h), each with a name of its own; aria2's "token"
// is its password. "default_client" names the client the window's 下载
// sends to (none: the system's handler of magnet links). The serve_* keys
// belong to korvane-search --serve: the API key its clients give (made on
// its first start), how long a request's live search may take and how many
// live searches run at once. Since the
// file may hold passwords and the API key it is written readable by its
// owner only (mode 0600).
#ifndef KORVANE_USER_USER_SETTINGS_H_
#define KORVANE_USER_USER_SETTINGS_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "text/status.h"
#include "user/client_settings.h"

namespace korvane {

inline constexpr long long kDefaultLibraryMaxRows = 2000000;
inline constexpr long long kDefaultSwarmTimeoutSeconds = 30;
inline constexpr long long kDefaultSwarmConcurrency = 8;
// The bounds of swarm_timeout_seconds and swarm_concurrency.
inline constexpr long long kMaxSwarmTimeoutSeconds = 600;
inline constexpr long long kMaxSwarmConcurrency = 64;
inline constexpr long long kDefaultServeTimeBudgetSeconds = 20;
inline constexpr long long kMaxServeTimeBudgetSeconds = 300;
inline constexpr long long kDefaultServeLiveSearches = 4;
inline constexpr long long kMaxServeLiveSearches = 64;

// The settings file's name in the config folder.
inline constexpr std::string_view kSettingsFileName = "engines.json";
// The key of the engines' hosts in the settings file.
inline constexpr const char* kSettingsHostsKey = "hosts";

struct UserSettings {
  std::map<std::string, std::string> hosts;
  std::string proxy;
  bool notice = true;
  std::string notice_url;
  // The local library: kept or not, and at most how many torrents.
  bool library = true;
  long long library_max_rows = kDefaultLibraryMaxRows;
  // The swarm check.
  std::vector<std::string> swarm_trackers;
  long long swarm_timeout_seconds = kDefaultSwarmTimeoutSeconds;
  long long swarm_concurrency = kDefaultSwarmConcurrency;
  bool swarm_dht = true;
  bool swarm_listen = false;
  long long swarm_rows = 0;
  // The torrent clients, in the file's order, their names distinct.
  std::vector<ClientSettings> clients;
  // The name of the client 下载 sends to; "" for none. Always one of
  // `clients` (a name without a client is a fault of the file).
  std::string default_client;
  // The Torznab server.
  std::string serve_api_key;
  long long serve_time_budget_seconds = kDefaultServeTimeBudgetSeconds;
  long long serve_live_searches = kDefaultServeLiveSearches;

  bool operator==(const UserSettings&) const = default;
};

// The program's config folder (user_folders.h), which holds the settings
// file and the user's engines/ folder; "" when there is none.
std::string user_config_dir();
// user_config_dir() + "/engines.json", or "".
std::string settings_path();

// Reads the settings at `path`. A missing file gives empty settings and OK;
// an unreadable or malformed file, or a bad entry, gives a message naming the
// file and the entry (the good entries are still read).
Status read_settings(const std::string& path, UserSettings& settings);
// The same for settings text at hand; `name` stands for the file in messages.
Status parse_settings(std::string_view text, const std::string& name, UserSettings& settings);

// Changes (or, with an empty value, removes) one host or the proxy in the
// settings file at `path`, keeping everything else the file holds.
Status save_setting_host(const std::string& path, const std::string& label,
                         const std::string& host);
Status save_setting_proxy(const std::string& path, const std::string& proxy);
// Sets swarm_rows (0 removes it, the default); a number out of its range is
// refused with the key's message.
Status save_setting_swarm_rows(const std::string& path, long long rows);
// Sets swarm_dht (true removes it, the default).
Status save_setting_swarm_dht(const std::string& path, bool dht);
// Sets serve_api_key ("" removes it).
Status save_setting_api_key(const std::string& path, const std::string& key);
// Sets serve_api_key to `made` (an API key) unless the file holds a good
// one already; `key` is the key the file holds afterwards. Programs doing
// so at once agree on one key: every change of the file is read and
// written under a lock of its folder.
Status keep_setting_api_key(const std::string& path, const std::string& made, std::string& key);

// 32 lower-case hexadecimal digits: an API key of the Torznab server.
bool is_api_key(std::string_view text);

// Replaces the clients of the settings file with `clients` (none removes
// the key); a client the reading would refuse is refused with its fault.
Status save_setting_clients(const std::string& path, const std::vector<ClientSettings>& clients);

// Sets default_client ("" removes it).
Status save_setting_default_client(const std::string& path, const std::string& name);

// True when `settings` hold a password or token: a client's password or
// aria2 token, or one written inside a client's or the proxy's address
// ("http://me:pw@host"). A settings file that holds one should be readable
// by its owner only.
bool settings_hold_passwords(const UserSettings& settings);

// An absolute http:// or https:// address with a host and no blanks or
// control characters.
bool is_web_address(std::string_view text);

// A tracker's announce address: http://, https:// (is_web_address) or
// udp://host:port.
bool is_tracker_address(std::string_view text);

// A proxy as libcurl takes it: [scheme://][user:password@]host[:port] with
// scheme http, https, socks4, socks4a, socks5 or socks5h; "" means none.
bool is_valid_proxy(std::string_view proxy);

}  // namespace korvane

#endif  // KORVANE_USER_USER_SETTINGS_H_
