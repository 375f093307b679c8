// Where the engines' hosts come from. The built-in hosts are placeholders;
// a user points an engine at its site with, from weakest to strongest, the
// settings file (user_settings.h), the environment (KORVANE_ENGINE1_HOST ...)
// or an override given by a front end (the command line's --host, the demo).
#ifndef KORVANE_ENGINE_ENGINE_HOSTS_H_
#define KORVANE_ENGINE_ENGINE_HOSTS_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/search_engine.h"
#include "user/user_settings.h"

namespace korvane {

// Engine number (1-based) to host[:port].
using HostOverrides = std::map<int, std::string>;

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

// Applies the settings' hosts to the engines they name; an entry naming no
// engine is reported in `problems`.
void apply_settings_hosts(EngineCatalogue& engines, const UserSettings& settings,
                          const std::string& path, std::vector<std::string>* problems);

}  // namespace korvane

#endif  // KORVANE_ENGINE_ENGINE_HOSTS_H_
