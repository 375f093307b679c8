// The order in which a search tries an engine's hosts, and the memory of
// the host that last answered each engine, so that a search of a site whose
// first host is gone starts with the one that worked. The memory is a small
// JSON file in the state folder, {"hosts": {"引擎1": "b.example.org"}}, read
// and written by both programs.
#ifndef KORVANE_ENGINE_HOST_MEMORY_H_
#define KORVANE_ENGINE_HOST_MEMORY_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/search_engine.h"
#include "text/status.h"

namespace korvane {

// hosts.json in the program's state folder (user_folders.h), "" when there
// is none.
std::string host_memory_path();

// The hosts of `engine` in the order a search tries them, each once (hosts
// compared regardless of letter case): the host the user set, when set
// (SearchEngine::definition_host not empty); then `remembered`, when it is
// one of the engine's hosts; then the definition's host and its mirrors in
// their order. Placeholder hosts (is_placeholder_host) are left out unless
// no other host is left.
std::vector<std::string> host_order(const SearchEngine& engine, std::string_view remembered);

// Engine label to the host that last answered its search.
using RememberedHosts = std::map<std::string, std::string>;

// Reads the memory at `path` into `hosts`. A missing file is an empty memory
// and OK; a file that cannot be read or holds something else gives a message
// naming it, and an empty memory. Entries that are no host are skipped.
Status read_remembered_hosts(const std::string& path, RememberedHosts& hosts);

// Sets engine `label`'s host in the file at `path`, read anew so that what
// another program wrote meanwhile stays; a damaged file is replaced. Fails
// only when the file cannot be written.
Status write_remembered_host(const std::string& path, const std::string& label,
                             const std::string& host);

// The memory as a front end uses it around the searches of one start: read
// once, engines put in their host order, the host that answered kept after
// each search. Not thread-safe: one thread (the front end's) uses it.
class HostMemory {
 public:
  // Reads the memory at `path`; "" remembers nothing and writes nothing (the
  // demo). A damaged file is named in problem() and counts as empty.
  explicit HostMemory(std::string path);

  // The message about a file that could not be read; "" when none.
  const std::string& problem() const { return problem_; }

  // `engine` as a search uses it: `host` the first host of its host_order,
  // `mirrors` the others in order.
  SearchEngine ordered(SearchEngine engine) const;

  // After a search of `engine` (as ordered() gave it) whose first page
  // answered from `host` ("" when no host answered): remembers `host` when it
  // differs from the host remembered for the engine. Engines with a single
  // host are not remembered. Fails only when the file cannot be written.
  Status note_answer(const SearchEngine& engine, const std::string& host);

 private:
  const std::string path_;
  RememberedHosts hosts_;
  std::string problem_;
};

}  // namespace korvane

#endif  // KORVANE_ENGINE_HOST_MEMORY_H_
