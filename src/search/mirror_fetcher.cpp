#include "search/mirror_fetcher.h"

#include <algorithm>
#include <utility>

#include "text/text_utils.h"
#include "web/web_address.h"

namespace korvane {
namespace {

std::vector<std::string> hosts_of(const SearchEngine& engine) {
  std::vector<std::string> hosts{engine.host};
  for (const std::string& mirror : engine.mirrors) {
    const bool known = std::any_of(hosts.begin(), hosts.end(), [&](const std::string& host) {
      return equals_ignoring_ascii_case(host, mirror);
    });
    if (!known) hosts.push_back(mirror);
  }
  return hosts;
}

}  // namespace

MirrorHosts::MirrorHosts(const SearchEngine& engine) : hosts_(hosts_of(engine)) {}

PageFetcher MirrorHosts::wrap(std::shared_ptr<MirrorHosts> hosts, PageFetcher fetcher) {
  return [hosts = std::move(hosts), fetcher = std::move(fetcher)](const PageRequest& request,
                                                                  const std::atomic<bool>& cancel) {
    return hosts->fetch(fetcher, request, cancel);
  };
}

std::string MirrorHosts::answered() const {
  std::lock_guard lock(mutex_);
  return answered_ < 0 ? std::string() : hosts_[answered_];
}

std::string MirrorHosts::answered_mirror() const {
  std::lock_guard lock(mutex_);
  return answered_ <= 0 ? std::string() : hosts_[answered_];
}

bool MirrorHosts::for_first_host(std::string_view url) const {
  const std::optional<AddressParts> parts = split_address(url);
  return parts && !parts->has_userinfo &&
         equals_ignoring_ascii_case(parts->host_port(), hosts_.front());
}

std::string MirrorHosts::address_for(std::string_view url, size_t index) const {
  if (index == 0 || index >= hosts_.size() || !for_first_host(url)) return std::string(url);
  const std::string moved = address_with_host(url, hosts_[index]);
  return moved.empty() ? std::string(url) : moved;
}

PageFetch MirrorHosts::fetch(const PageFetcher& fetcher, const PageRequest& request,
                             const std::atomic<bool>& cancel) {
  if (!for_first_host(request.url)) return fetcher(request, cancel);
  int fixed = -1;
  {
    std::lock_guard lock(mutex_);
    fixed = answered_;
  }
  if (fixed < 0) return fetch_first(fetcher, request, cancel);
  PageRequest moved = request;
  moved.url = address_for(request.url, static_cast<size_t>(fixed));
  return fetcher(moved, cancel);
}

PageFetch MirrorHosts::fetch_first(const PageFetcher& fetcher, const PageRequest& request,
                                   const std::atomic<bool>& cancel) {
  PageFetch first;
  std::string others;  // the other hosts tried, "、" between them
  PageRequest moved = request;
  for (size_t i = 0; i < hosts_.size(); ++i) {
    moved.url = address_for(request.url, i);
    PageFetch fetch = fetcher(moved, cancel);
    if (cancel) return fetch;
    if (!fetch.unanswered) {
      std::lock_guard lock(mutex_);
      if (answered_ < 0) answered_ = static_cast<int>(i);
      return fetch;
    }
    if (i == 0) {
      first = std::move(fetch);
    } else {
      others += (others.empty() ? "" : "、") + address_host_port(moved.url);
    }
  }
  // No host answered: the first host's failure, and which others failed too.
  if (!others.empty()) {
    first.reason += (first.reason.empty() ? "" : "；") + others + " 也无法连接";
  }
  return first;
}

}  // namespace korvane
