#include "engine/engine_hosts.h"

#include <cstdlib>

#include "web/web_address.h"

namespace korvane {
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

void apply_settings_hosts(EngineCatalogue& engines, const UserSettings& settings,
                          const std::string& path, std::vector<std::string>* problems) {
  for (const auto& [key, host] : settings.hosts) {
    const SearchEngine* found = find_engine(engines, key);
    if (found) {
      set_user_host(engines[found - engines.data()], host);
    } else if (problems) {
      problems->push_back(path + ": " + kSettingsHostsKey + "." + key + ": 没有这个引擎");
    }
  }
}

}  // namespace korvane
