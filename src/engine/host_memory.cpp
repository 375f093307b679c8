#include "engine/host_memory.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/engine_hosts.h"
#include "text/text_utils.h"
#include "user/small_file.h"
#include "user/user_folders.h"
#include "web/web_address.h"

namespace korvane {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kMaxMemoryBytes = std::size_t{1} << 20;
constexpr const char* kHostsKey = "hosts";

bool same_host(std::string_view a, std::string_view b) { return equals_ignoring_ascii_case(a, b); }

bool holds_host(const std::vector<std::string>& hosts, std::string_view host) {
  return std::any_of(hosts.begin(), hosts.end(),
                     [host](const std::string& each) { return same_host(each, host); });
}

// Every host the engine has: the user's, the definition's, the mirrors.
std::vector<std::string> own_hosts(const SearchEngine& engine) {
  std::vector<std::string> hosts{engine.host};
  if (!engine.definition_host.empty()) hosts.push_back(engine.definition_host);
  hosts.insert(hosts.end(), engine.mirrors.begin(), engine.mirrors.end());
  return hosts;
}

// The memory file's entries; false for a file that holds no memory (no
// JSON, or JSON of another shape).
bool hosts_from_json(const Json& doc, RememberedHosts& hosts) {
  if (!doc.is_object() || !doc.contains(kHostsKey) || !doc[kHostsKey].is_object()) return false;
  for (const auto& [label, host] : doc[kHostsKey].items()) {
    if (host.is_string() && is_valid_host(host.get<std::string>())) {
      hosts[label] = host.get<std::string>();
    }
  }
  return true;
}

}  // namespace

std::string host_memory_path() { return program_file(UserFolder::kState, "hosts.json"); }

std::vector<std::string> host_order(const SearchEngine& engine, std::string_view remembered) {
  const std::vector<std::string> own = own_hosts(engine);
  std::vector<std::string> order;
  auto add = [&order](std::string_view host) {
    if (!is_placeholder_host(host) && !holds_host(order, host)) order.emplace_back(host);
  };
  if (!engine.definition_host.empty()) add(engine.host);
  if (holds_host(own, remembered)) add(remembered);
  for (const std::string& host : own) add(host);
  if (order.empty()) order.push_back(engine.host);
  return order;
}

Status read_remembered_hosts(const std::string& path, RememberedHosts& hosts) {
  hosts.clear();
  if (path.empty()) return Status::success();
  Json doc;
  if (Status read = read_small_json(path, kMaxMemoryBytes, &doc); !read && !doc.is_discarded()) {
    // A missing file is an empty memory.
    if (read.is_not_found()) return Status::success();
    return Status::error(read.message() + "；记住的可用主机已忽略");
  }
  if (!hosts_from_json(doc, hosts)) {
    hosts.clear();
    return Status::error(path + ": 记住的可用主机已损坏，已忽略，下次搜索时重写");
  }
  return Status::success();
}

Status write_remembered_host(const std::string& path, const std::string& label,
                             const std::string& host) {
  RememberedHosts hosts;
  (void)read_remembered_hosts(path, hosts);  // a damaged file is replaced
  hosts[label] = host;
  Json entries = Json::object();
  for (const auto& [name, value] : hosts) entries[name] = value;
  const Json doc = {{kHostsKey, std::move(entries)}};
  return write_file_atomically(path,
                               doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

HostMemory::HostMemory(std::string path) : path_(std::move(path)) {
  if (Status read = read_remembered_hosts(path_, hosts_); !read) problem_ = read.message();
}

SearchEngine HostMemory::ordered(SearchEngine engine) const {
  const auto remembered = hosts_.find(engine.label);
  std::vector<std::string> order =
      host_order(engine, remembered == hosts_.end() ? std::string_view() : remembered->second);
  engine.host = std::move(order.front());
  engine.mirrors.assign(std::make_move_iterator(order.begin() + 1),
                        std::make_move_iterator(order.end()));
  engine.definition_host.clear();
  return engine;
}

Status HostMemory::note_answer(const SearchEngine& engine, const std::string& host) {
  if (path_.empty() || host.empty() || engine.mirrors.empty()) return Status::success();
  const auto remembered = hosts_.find(engine.label);
  if (remembered != hosts_.end() && same_host(remembered->second, host)) return Status::success();
  hosts_[engine.label] = host;
  return write_remembered_host(path_, engine.label, host);
}

}  // namespace korvane
