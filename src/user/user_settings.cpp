#include "user/user_settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "text/printable.h"
#include "text/text_utils.h"
#include "user/small_file.h"
#include "user/user_folders.h"
#include "web/web_address.h"

namespace korvane {
namespace {

using Json = nlohmann::ordered_json;
using Faults = std::vector<std::string>;

constexpr std::size_t kMaxSettingsBytes = std::size_t{1} << 20;

// One key of the settings file. `read` takes the key's value into the
// settings and is false for a value of the wrong kind (the row's `fault` is
// then told); it may name faults of the value's parts itself.
struct SettingKey {
  std::string_view name;
  bool (*read)(const Json& value, UserSettings& settings, Faults& faults);
  const char* fault;
};

template <bool UserSettings::*Member>
bool read_switch(const Json& value, UserSettings& settings, Faults&) {
  if (!value.is_boolean()) return false;
  settings.*Member = value.get<bool>();
  return true;
}

template <std::string UserSettings::*Member, bool (*Valid)(std::string_view)>
bool read_text(const Json& value, UserSettings& settings, Faults&) {
  if (!value.is_string() || !Valid(value.get<std::string>())) return false;
  settings.*Member = value.get<std::string>();
  return true;
}

template <long long UserSettings::*Member>
bool read_positive(const Json& value, UserSettings& settings, Faults&) {
  if (!value.is_number_integer() || value.get<long long>() < 1) return false;
  settings.*Member = value.get<long long>();
  return true;
}

template <long long UserSettings::*Member, long long Min, long long Max>
bool read_in_range(const Json& value, UserSettings& settings, Faults&) {
  if (!value.is_number_integer() || value.get<long long>() < Min || value.get<long long>() > Max) {
    return false;
  }
  settings.*Member = value.get<long long>();
  return true;
}

// Each good tracker is taken; each bad one is named.
bool read_trackers(const Json& value, UserSettings& settings, Faults& faults) {
  if (!value.is_array()) return false;
  settings.swarm_trackers.clear();
  for (const Json& tracker : value) {
    if (tracker.is_string() && is_tracker_address(tracker.get<std::string>())) {
      settings.swarm_trackers.push_back(tracker.get<std::string>());
    } else {
      faults.push_back("swarm_trackers 中的 " + tracker.dump() +
                       " 应为 http://、https:// 或 udp:// 开头的 tracker 地址");
    }
  }
  return true;
}

// Each good host is taken; each bad one is named.
bool read_hosts(const Json& value, UserSettings& settings, Faults& faults) {
  if (!value.is_object()) return false;
  for (const auto& [engine, host] : value.items()) {
    if (host.is_string() && is_valid_host(host.get<std::string>())) {
      settings.hosts[engine] = host.get<std::string>();
    } else {
      faults.push_back(std::string(kSettingsHostsKey) + "." + engine + " 应为主机名[:端口]");
    }
  }
  return true;
}

// A client's name: printable text.
bool is_client_name(std::string_view name) {
  return !name.empty() && printable(std::string(name)) == name;
}

// A text member of a client entry; false when present and no string.
bool client_text(const Json& entry, const char* key, std::string& out) {
  const auto found = entry.find(key);
  if (found == entry.end()) return true;
  if (!found->is_string()) return false;
  out = found->get<std::string>();
  return true;
}

// One entry of "clients" into `client`; "" or the fault (never holding the
// password).
std::string read_client(const Json& entry, ClientSettings& client) {
  if (!entry.is_object()) return "应为对象 {\"name\": ..., \"kind\": ...}";
  static constexpr std::string_view kKeys[] = {
      "name", "kind", "address", "user", "password", "token", "category", "save_path", "command"};
  for (const auto& [key, value] : entry.items()) {
    if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys)) {
      return "不认识的键 \"" + key + "\"";
    }
  }
  std::string kind;
  if (!client_text(entry, "name", client.name) || !is_client_name(client.name)) {
    return "name 应为非空的名称";
  }
  if (!client_text(entry, "kind", kind) || !parse_client_kind(kind)) {
    return "kind 应为 transmission、qbittorrent、aria2 或 command";
  }
  client.kind = *parse_client_kind(kind);
  for (const auto& [key, member] :
       {std::pair{"address", &client.address}, std::pair{"user", &client.user},
        std::pair{"password", &client.password}, std::pair{"token", &client.password},
        std::pair{"category", &client.category}, std::pair{"save_path", &client.save_path}}) {
    if (!client_text(entry, key, *member)) return std::string(key) + " 应为文本";
  }
  if (client.kind == ClientKind::kCommand) {
    const auto command = entry.find("command");
    if (command == entry.end() || !command->is_array() || command->empty()) {
      return "command 应为参数的列表，如 [\"/usr/bin/程序\", \"{magnet}\"]";
    }
    for (const Json& argument : *command) {
      if (!argument.is_string()) return "command 的每一项都应为文本";
      client.command.push_back(argument.get<std::string>());
    }
    if (client.command.front().empty()) return "command 的第一项应为程序";
    return "";
  }
  // An address in the command line's form is taken as well as HOST:PORT.
  ClientSettings parsed;
  const std::string scheme = std::string(client_kind_name(client.kind)) + "://";
  const std::string& address = client.address;
  const bool web = address.starts_with("http://") || address.starts_with("https://");
  if (address.empty() || (!web && !parse_client_address(scheme + address, parsed)) ||
      (web && !is_web_address(address))) {
    return "address 应为 主机:端口 或 http:// 开头的地址";
  }
  return "";
}

bool read_clients(const Json& value, UserSettings& settings, Faults& faults) {
  if (!value.is_array()) return false;
  settings.clients.clear();
  for (size_t i = 0; i < value.size(); ++i) {
    ClientSettings client;
    const std::string fault = read_client(value[i], client);
    const std::string where = "clients[" + std::to_string(i) + "]";
    if (!fault.empty()) {
      faults.push_back(where + " " + fault);
    } else if (find_client(settings.clients, client.name) != nullptr) {
      faults.push_back(where + " 的名称 \"" + client.name + "\" 与前面的客户端重复");
    } else {
      settings.clients.push_back(std::move(client));
    }
  }
  return true;
}

constexpr SettingKey kSettingKeys[] = {
    {kSettingsHostsKey, read_hosts, "\"hosts\" 应为对象 {\"引擎1\": \"主机名\"}"},
    {"proxy", read_text<&UserSettings::proxy, is_valid_proxy>,
     "proxy 应为 http://、https:// 或 socks5:// 开头的代理地址"},
    {"notice", read_switch<&UserSettings::notice>, "notice 应为 true 或 false"},
    {"notice_url", read_text<&UserSettings::notice_url, is_web_address>,
     "notice_url 应为 http:// 或 https:// 开头的网址"},
    {"library", read_switch<&UserSettings::library>, "library 应为 true 或 false"},
    {"library_max_rows", read_positive<&UserSettings::library_max_rows>,
     "library_max_rows 应为正整数"},
    {"swarm_trackers", read_trackers,
     "swarm_trackers 应为 tracker 地址的列表 [\"udp://主机:端口/announce\"]"},
    {"swarm_timeout_seconds",
     read_in_range<&UserSettings::swarm_timeout_seconds, 1, kMaxSwarmTimeoutSeconds>,
     "swarm_timeout_seconds 应为 1 到 600 的整数"},
    {"swarm_concurrency", read_in_range<&UserSettings::swarm_concurrency, 1, kMaxSwarmConcurrency>,
     "swarm_concurrency 应为 1 到 64 的整数"},
    {"swarm_dht", read_switch<&UserSettings::swarm_dht>, "swarm_dht 应为 true 或 false"},
    {"swarm_listen", read_switch<&UserSettings::swarm_listen>, "swarm_listen 应为 true 或 false"},
    {"swarm_rows", read_in_range<&UserSettings::swarm_rows, 0, 1000>,
     "swarm_rows 应为 0 到 1000 的整数"},
    {"clients", read_clients, "clients 应为客户端的列表 [{\"name\": ..., \"kind\": ...}]"},
    {"default_client", read_text<&UserSettings::default_client, is_client_name>,
     "default_client 应为一个客户端的名称"},
    {"serve_api_key", read_text<&UserSettings::serve_api_key, is_api_key>,
     "serve_api_key 应为 32 位十六进制数字"},
    {"serve_time_budget_seconds",
     read_in_range<&UserSettings::serve_time_budget_seconds, 1, kMaxServeTimeBudgetSeconds>,
     "serve_time_budget_seconds 应为 1 到 300 的整数"},
    {"serve_live_searches",
     read_in_range<&UserSettings::serve_live_searches, 1, kMaxServeLiveSearches>,
     "serve_live_searches 应为 1 到 64 的整数"},
};

const SettingKey* find_key(std::string_view name) {
  for (const SettingKey& key : kSettingKeys) {
    if (key.name == name) return &key;
  }
  return nullptr;
}

// `doc` when it is a JSON object; else an empty object and the fault.
Status settings_object(const std::string& path, Json& doc) {
  if (doc.is_object()) return Status::success();
  doc = Json::object();
  return Status::error(path + ": 应为一个 JSON 对象 {...}");
}

// The settings text as a JSON object; `path` names it in the messages.
Status settings_json_from_text(std::string_view text, const std::string& path, Json& doc) {
  doc = Json::object();
  if (text.size() > kMaxSettingsBytes) return Status::error(path + ": 文件太大");
  doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    doc = Json::object();
    return Status::error(path + ": 不是有效的 JSON");
  }
  return settings_object(path, doc);
}

// The settings file as JSON; an empty object when it is missing.
Status read_settings_json(const std::string& path, Json& doc) {
  doc = Json::object();
  if (path.empty()) return Status::error("没有设置文件夹（HOME 和 XDG_CONFIG_HOME 都未设置）");
  const Status read = read_small_json(path, kMaxSettingsBytes, &doc);
  if (!read) {
    doc = Json::object();
    // A missing file is no settings at all.
    return read.is_not_found() ? Status::success() : read;
  }
  return settings_object(path, doc);
}

Status settings_from_json(const Json& doc, const std::string& path, UserSettings& settings) {
  Faults faults;
  for (const auto& [name, value] : doc.items()) {
    const SettingKey* key = find_key(name);
    if (key == nullptr) {
      faults.push_back("不认识的设置 \"" + name + "\"");
    } else if (!key->read(value, settings, faults)) {
      faults.push_back(key->fault);
    }
  }
  // The default client must be one of the clients, whichever key came first.
  if (!settings.default_client.empty() &&
      find_client(settings.clients, settings.default_client) == nullptr) {
    faults.push_back("default_client \"" + settings.default_client + "\" 不是 clients 中的名称");
    settings.default_client.clear();
  }
  if (faults.empty()) return Status::success();
  std::string message = path + ": ";
  for (size_t i = 0; i < faults.size(); ++i) message += (i ? "；" : "") + faults[i];
  return Status::error(message);
}

// Holds an exclusive lock on the folder of the settings file at `path`
// (created when missing) while it lives, so that programs changing the file
// at once change it one after the other. Without a folder to lock (none
// can be made or opened) nothing is locked.
class SettingsLock {
 public:
  explicit SettingsLock(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) return;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~SettingsLock() {
    if (fd_ >= 0) ::close(fd_);  // and with it the lock
  }
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;

 private:
  int fd_ = -1;
};

// Rewrites the settings file at `path` with `change` applied to its JSON,
// keeping everything else the file holds; read and written under the
// folder's lock. A `change` that returns false leaves the file as it is.
template <typename Change>
Status change_settings_file(const std::string& path, Change change) {
  const SettingsLock lock(path);
  Json doc;
  if (Status status = read_settings_json(path, doc); !status) return status;
  if constexpr (std::is_same_v<decltype(change(doc)), bool>) {
    if (!change(doc)) return Status::success();
  } else {
    change(doc);
  }
  // The file may hold the clients' passwords, a proxy's password and the
  // server's API key: only its owner reads it.
  return write_file_atomically(path, doc.dump(2) + "\n", 0600);
}

// Sets the key `name` to `value` (a null value removes it) after checking
// the value as the key's row reads it.
Status save_setting(const std::string& path, std::string_view name, const Json& value) {
  const SettingKey* key = find_key(name);
  if (key == nullptr) return Status::error("不认识的设置 \"" + std::string(name) + "\"");
  UserSettings scratch;
  Faults faults;
  if (!value.is_null() && (!key->read(value, scratch, faults) || !faults.empty())) {
    return Status::error(key->fault);
  }
  return change_settings_file(path, [&](Json& doc) {
    if (value.is_null()) {
      doc.erase(std::string(name));
    } else {
      doc[std::string(name)] = value;
    }
  });
}

}  // namespace

std::string user_config_dir() { return program_folder(UserFolder::kConfig); }

std::string settings_path() {
  const std::string dir = user_config_dir();
  return dir.empty() ? dir : dir + "/" + std::string(kSettingsFileName);
}

Status read_settings(const std::string& path, UserSettings& settings) {
  Json doc;
  if (Status status = read_settings_json(path, doc); !status) return status;
  return settings_from_json(doc, path, settings);
}

Status parse_settings(std::string_view text, const std::string& name, UserSettings& settings) {
  Json doc;
  if (Status status = settings_json_from_text(text, name, doc); !status) return status;
  return settings_from_json(doc, name, settings);
}

Status save_setting_host(const std::string& path, const std::string& label,
                         const std::string& host) {
  if (!host.empty() && !is_valid_host(host)) {
    return Status::error("\"" + host + "\" 不是主机名[:端口]");
  }
  // One entry of the hosts changes; the others stay as the file has them.
  return change_settings_file(path, [&](Json& doc) {
    Json& hosts = doc[kSettingsHostsKey];
    if (!hosts.is_object()) hosts = Json::object();
    if (host.empty()) {
      hosts.erase(label);
    } else {
      hosts[label] = host;
    }
  });
}

Status save_setting_proxy(const std::string& path, const std::string& proxy) {
  if (!is_valid_proxy(proxy)) return Status::error("\"" + proxy + "\" 不是代理地址");
  return save_setting(path, "proxy", proxy.empty() ? Json() : Json(proxy));
}

Status save_setting_swarm_rows(const std::string& path, long long rows) {
  return save_setting(path, "swarm_rows", rows == 0 ? Json() : Json(rows));
}

Status save_setting_swarm_dht(const std::string& path, bool dht) {
  return save_setting(path, "swarm_dht", dht ? Json() : Json(false));
}

Status save_setting_clients(const std::string& path, const std::vector<ClientSettings>& clients) {
  Json list = Json::array();
  for (const ClientSettings& client : clients) {
    Json entry = {{"name", client.name}, {"kind", client_kind_name(client.kind)}};
    if (client.kind == ClientKind::kCommand) {
      entry["command"] = client.command;
    } else {
      entry["address"] = client.address;
    }
    for (const auto& [key, value] :
         {std::pair{"user", &client.user}, std::pair{"password", &client.password},
          std::pair{"category", &client.category}, std::pair{"save_path", &client.save_path}}) {
      if (!value->empty()) entry[key] = *value;
    }
    list.push_back(std::move(entry));
  }
  return save_setting(path, "clients", clients.empty() ? Json() : list);
}

Status save_setting_default_client(const std::string& path, const std::string& name) {
  return save_setting(path, "default_client", name.empty() ? Json() : Json(name));
}

Status save_setting_api_key(const std::string& path, const std::string& key) {
  return save_setting(path, "serve_api_key", key.empty() ? Json() : Json(key));
}

Status keep_setting_api_key(const std::string& path, const std::string& made, std::string& key) {
  key.clear();
  if (!is_api_key(made)) return Status::error("serve_api_key 应为 32 位十六进制数字");
  std::string kept;
  const Status status = change_settings_file(path, [&](Json& doc) {
    const auto found = doc.find("serve_api_key");
    if (found != doc.end() && found->is_string() && is_api_key(found->get<std::string>())) {
      kept = found->get<std::string>();
      return false;
    }
    doc["serve_api_key"] = made;
    kept = made;
    return true;
  });
  if (status) key = kept;
  return status;
}

bool is_api_key(std::string_view text) {
  return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool settings_hold_passwords(const UserSettings& settings) {
  return address_has_userinfo(settings.proxy) ||
         std::any_of(settings.clients.begin(), settings.clients.end(), [](const ClientSettings& c) {
           return !c.password.empty() ||
                  (c.kind != ClientKind::kCommand && address_has_userinfo(c.address));
         });
}

bool is_web_address(std::string_view text) {
  if (std::any_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
    return false;
  }
  const std::optional<AddressParts> parts = split_address(text);
  return parts && (parts->scheme == "http" || parts->scheme == "https");
}

bool is_tracker_address(std::string_view text) {
  if (is_web_address(text)) return true;
  const std::optional<AddressParts> parts = split_address(text);
  // A UDP tracker has no default port.
  return parts && parts->scheme == "udp" && parts->port != 0 && !parts->has_userinfo &&
         is_valid_host(parts->host_port());
}

bool is_valid_proxy(std::string_view proxy) {
  if (proxy.empty()) return true;
  static constexpr std::string_view kSchemes[] = {"http",    "https",  "socks4",
                                                  "socks4a", "socks5", "socks5h"};
  const std::optional<AddressParts> parts = split_address(proxy, "http");
  return parts &&
         std::find(std::begin(kSchemes), std::end(kSchemes), parts->scheme) != std::end(kSchemes) &&
         parts->path == "/" && parts->query.empty() && is_valid_host(parts->host_port());
}

}  // namespace korvane
