// The hosts one search may fetch its pages from: the engine's host, then its
// mirrors, in order. Until a request has reached a host, each request for
// the first host tries the hosts in turn while one cannot be reached
// (PageFetch::unanswered: refused, host not found, TLS failure, no answer in
// time); an HTTP error answer counts as reached. The first request that
// reaches a host fixes it for the rest of the search: every later request
// for the first host goes there, without trying the others. Addresses of
// another host pass through as they are.
#ifndef KORVANE_SEARCH_MIRROR_FETCHER_H_
#define KORVANE_SEARCH_MIRROR_FETCHER_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/search_engine.h"
#include "search/page_fetcher.h"

namespace korvane {

// Thread-safe: one object serves every request of a search at once.
class MirrorHosts {
 public:
  // The engine's host first, then its mirrors (each once).
  explicit MirrorHosts(const SearchEngine& engine);

  // `fetcher` going through the hosts of `hosts`, which it keeps alive.
  static PageFetcher wrap(std::shared_ptr<MirrorHosts> hosts, PageFetcher fetcher);

  const std::vector<std::string>& hosts() const { return hosts_; }
  // The host the search's first request reached; "" until one did.
  std::string answered() const;
  // The same when it is not the first host; "" otherwise.
  std::string answered_mirror() const;

  // `url` with its host replaced by host number `index` when its host is the
  // first one; else `url` unchanged.
  std::string address_for(std::string_view url, size_t index) const;

 private:
  PageFetch fetch(const PageFetcher& fetcher, const PageRequest& request,
                  const std::atomic<bool>& cancel);
  // Tries the hosts in order until one is reached, and fixes it.
  PageFetch fetch_first(const PageFetcher& fetcher, const PageRequest& request,
                        const std::atomic<bool>& cancel);
  bool for_first_host(std::string_view url) const;

  const std::vector<std::string> hosts_;
  mutable std::mutex mutex_;
  int answered_ = -1;  // index into hosts_; guarded by mutex_
};

}  // namespace korvane

#endif  // KORVANE_SEARCH_MIRROR_FETCHER_H_
