#include "search/engine_hosts.h"

#include <cctype>

#include <cstdlib>

namespace korvane {
namespace {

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

}  // namespace korvane
