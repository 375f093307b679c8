#include "search/engine_hosts.h"

#include <cctype>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "search/small_file.h"
#include "search/user_folders.h"
#include "text/text_utils.h"

namespace korvane {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kMaxSettingsBytes = std::size_t{1} << 20;

bool host_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

bool valid_port(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  int value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

// The settings file as JSON; an empty object when it is missing.
// The settings text as a JSON object; `name` names it in the messages.
Status settings_json_from_text(std::string_view text, const std::string& path, Json& doc) {
  doc = Json::object();
  if (text.size() > kMaxSettingsBytes) return Status::error(path + ": 文件太大");
  try {
    doc = Json::parse(text);
  } catch (const Json::exception& e) {
    doc = Json::object();
    return Status::error(path + ": 不是有效的 JSON");
  }
  if (!doc.is_object()) {
    doc = Json::object();
    return Status::error(path + ": 应为一个 JSON 对象 {...}");
  }
  return Status::success();
}

Status read_settings_json(const std::string& path, Json& doc) {
  std::string text;
  doc = Json::object();
  if (path.empty()) return Status::error("没有设置文件夹（HOME 和 XDG_CONFIG_HOME 都未设置）");
  if (Status status = read_small_file(path, kMaxSettingsBytes, text); !status) {
    // A missing file is no settings at all.
    return status.is_not_found() ? Status::success() : status;
  }
  return settings_json_from_text(text, path, doc);
}

Status save_json(const std::string& path, const Json& doc) {
  return write_file_atomically(path, doc.dump(2) + "\n");
}

}  // namespace

bool is_valid_host(std::string_view text) {
  std::string_view name = text;
  std::string_view rest;
  if (text.starts_with('[')) {
    size_t close = text.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    for (char c : text.substr(1, close - 1)) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    }
    rest = text.substr(close + 1);
    if (rest.empty()) return true;
    return rest.front() == ':' && valid_port(rest.substr(1));
  }
  size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    name = text.substr(0, colon);
    if (!valid_port(text.substr(colon + 1))) return false;
  }
  if (name.empty()) return false;
  for (char c : name) {
    if (!host_char(c)) return false;
  }
  return true;
}

bool parse_host_override(std::string_view text, const EngineCatalogue& engines,
                         HostOverrides& out) {
  // A host holds no '=', a label may.
  const size_t equals = text.rfind('=');
  if (equals == std::string_view::npos) return false;
  const SearchEngine* engine = find_engine(engines, text.substr(0, equals));
  const std::string_view host = text.substr(equals + 1);
  if (engine == nullptr || !is_valid_host(host)) return false;
  out[static_cast<int>(engine - engines.data()) + 1] = std::string(host);
  return true;
}

HostOverrides hosts_from_environment(int engine_count, std::vector<std::string>* problems) {
  HostOverrides out;
  for (int n = 1; n <= engine_count; ++n) {
    std::string name = "KORVANE_ENGINE" + std::to_string(n) + "_HOST";
    const char* value = std::getenv(name.c_str());
    if (value == nullptr || *value == '\0') continue;
    if (is_valid_host(value)) {
      out[n] = value;
    } else if (problems) {
      problems->push_back("环境变量 " + name + ": \"" + value + "\" 不是主机名[:端口]，已忽略");
    }
  }
  return out;
}

void set_user_host(SearchEngine& engine, const std::string& host) {
  if (host.empty()) {
    if (!engine.definition_host.empty()) engine.host = std::move(engine.definition_host);
    engine.definition_host.clear();
    return;
  }
  if (engine.definition_host.empty()) engine.definition_host = engine.host;
  engine.host = host;
}

std::string mirrors_text(const SearchEngine& engine) {
  std::string text;
  for (const std::string& mirror : engine.mirrors) text += (text.empty() ? "" : "、") + mirror;
  return text.empty() ? text : "（镜像 " + text + "）";
}

void apply_host_overrides(EngineCatalogue& engines, const HostOverrides& overrides) {
  for (const auto& [number, host] : overrides) {
    if (number >= 1 && number <= static_cast<int>(engines.size())) {
      set_user_host(engines[number - 1], host);
    }
  }
}

std::string user_config_dir() { return program_folder(UserFolder::kConfig); }

std::string settings_path() {
  const std::string dir = user_config_dir();
  return dir.empty() ? "" : dir + "/engines.json";
}

namespace {

Status settings_from_json(const Json& doc, const std::string& path, UserSettings& settings) {
  std::vector<std::string> bad;
  for (const auto& [key, value] : doc.items()) {
    if (key == "hosts") {
      if (!value.is_object()) {
        bad.push_back("\"hosts\" 应为对象 {\"引擎1\": \"主机名\"}");
        continue;
      }
      for (const auto& [engine, host] : value.items()) {
        if (host.is_string() && is_valid_host(host.get<std::string>())) {
          settings.hosts[engine] = host.get<std::string>();
        } else {
          bad.push_back("hosts." + engine + " 应为主机名[:端口]");
        }
      }
    } else if (key == "proxy") {
      if (value.is_string() && is_valid_proxy(value.get<std::string>())) {
        settings.proxy = value.get<std::string>();
      } else {
        bad.push_back("proxy 应为 http://、https:// 或 socks5:// 开头的代理地址");
      }
    } else if (key == "notice") {
      if (value.is_boolean()) {
        settings.notice = value.get<bool>();
      } else {
        bad.push_back("notice 应为 true 或 false");
      }
    } else if (key == "notice_url") {
      if (value.is_string() && is_web_address(value.get<std::string>())) {
        settings.notice_url = value.get<std::string>();
      } else {
        bad.push_back("notice_url 应为 http:// 或 https:// 开头的网址");
      }
    } else if (key == "library") {
      if (value.is_boolean()) {
        settings.library = value.get<bool>();
      } else {
        bad.push_back("library 应为 true 或 false");
      }
    } else if (key == "library_max_rows") {
      if (value.is_number_integer() && value.get<long long>() >= 1) {
        settings.library_max_rows = value.get<long long>();
      } else {
        bad.push_back("library_max_rows 应为正整数");
      }
    } else {
      bad.push_back("不认识的设置 \"" + key + "\"");
    }
  }
  if (bad.empty()) return Status::success();
  std::string message = path + ": ";
  for (size_t i = 0; i < bad.size(); ++i) message += (i ? "；" : "") + bad[i];
  return Status::error(message);
}

}  // namespace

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

void apply_settings_hosts(EngineCatalogue& engines, const UserSettings& settings,
                          const std::string& path, std::vector<std::string>* problems) {
  for (const auto& [key, host] : settings.hosts) {
    const SearchEngine* found = find_engine(engines, key);
    if (found) {
      set_user_host(engines[found - engines.data()], host);
    } else if (problems) {
      problems->push_back(path + ": hosts." + key + ": 没有这个引擎");
    }
  }
}

Status save_setting_host(const std::string& path, const std::string& label,
                         const std::string& host) {
  if (!host.empty() && !is_valid_host(host)) {
    return Status::error("\"" + host + "\" 不是主机名[:端口]");
  }
  Json doc;
  if (Status status = read_settings_json(path, doc); !status) return status;
  if (!doc.contains("hosts") || !doc["hosts"].is_object()) doc["hosts"] = Json::object();
  if (host.empty()) {
    doc["hosts"].erase(label);
  } else {
    doc["hosts"][label] = host;
  }
  return save_json(path, doc);
}

Status save_setting_proxy(const std::string& path, const std::string& proxy) {
  if (!is_valid_proxy(proxy)) return Status::error("\"" + proxy + "\" 不是代理地址");
  Json doc;
  if (Status status = read_settings_json(path, doc); !status) return status;
  if (proxy.empty()) {
    doc.erase("proxy");
  } else {
    doc["proxy"] = proxy;
  }
  return save_json(path, doc);
}

bool is_web_address(std::string_view text) {
  if (std::any_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
    return false;
  }
  const size_t scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return false;
  const std::string scheme = ascii_lower(text.substr(0, scheme_end));
  const std::string_view rest = text.substr(scheme_end + 3);
  return (scheme == "http" || scheme == "https") && !rest.empty() && rest.find_first_of("/?#") != 0;
}

bool is_valid_proxy(std::string_view proxy) {
  if (proxy.empty()) return true;
  std::string_view rest = proxy;
  if (size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
    static constexpr std::string_view kSchemes[] = {"http",    "https",  "socks4",
                                                    "socks4a", "socks5", "socks5h"};
    const std::string lower = ascii_lower(rest.substr(0, scheme));
    if (std::find(std::begin(kSchemes), std::end(kSchemes), lower) == std::end(kSchemes)) {
      return false;
    }
    rest = rest.substr(scheme + 3);
  }
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) {
    for (char c : rest.substr(0, at)) {
      if (static_cast<unsigned char>(c) <= ' ' || c == '/') return false;
    }
    rest = rest.substr(at + 1);
  }
  if (rest.ends_with('/')) rest.remove_suffix(1);
  return is_valid_host(rest);
}

}  // namespace korvane
