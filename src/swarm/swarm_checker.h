// Checks torrents against their swarms: from a magnet link, fetches the
// torrent's metadata from its peers (found through the link's trackers, the
// extra trackers and the DHT) and asks its trackers for a scrape, without
// ever requesting or serving a piece, and without writing to disk.
//
// One libtorrent session serves every check. Checks run at most
// `concurrency` at once, each for at most `timeout_seconds`; each ends as
// soon as its metadata has come and a tracker has answered its scrape (or a
// short while after the metadata when none does), and its result is handed
// to the callback at once, so that a caller can show progress. A check with
// nothing to ask (no tracker, no peer in its link, the DHT off) ends at once
// as 未取得元数据 (没有可询问的 tracker（DHT 已关闭）).
//
// Without a tracker's counts, the seeders and downloaders are the peers
// libtorrent's peer list knew: a peer keeps the seed mark it earned while
// connected after it leaves (both sides only upload, so a seed leaves as
// soon as the metadata came).
#ifndef KORVANE_SWARM_SWARM_CHECKER_H_
#define KORVANE_SWARM_SWARM_CHECKER_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "swarm/swarm_settings.h"
#include "torrent/swarm_result.h"

namespace korvane {

struct SwarmRequest {
  // A magnet link, or a bare info-hash (40 hex or 32 base-32 characters).
  std::string magnet;
  // The size the site printed ("1.5 GB"), for the size warning; "" for none.
  std::string site_size;
};

class SwarmChecker {
 public:
  // Called on the checker's own thread, once per request, in the order the
  // checks end: the id that check() gave and the result.
  using ResultCallback = std::function<void(size_t id, const SwarmResult& result)>;

  SwarmChecker(SwarmSettings settings, ResultCallback on_result);
  // Cancels what is left (cancel()) and ends the session.
  ~SwarmChecker();
  SwarmChecker(const SwarmChecker&) = delete;
  SwarmChecker& operator=(const SwarmChecker&) = delete;

  // Queues a check; returns its id (0, 1, 2 … in the order of the calls).
  size_t check(SwarmRequest request);
  // Ends every check queued or running: each is reported at once as
  // 未取得元数据 (已取消), and wait() returns within 2 seconds.
  void cancel();
  // Blocks until every check queued so far is reported.
  void wait();
  // How many checks have begun so far: their torrents were added to the
  // session. A request that joins the check of its torrent, or is reported
  // at once, begins none.
  size_t checks_begun() const;

 private:
  class Session;
  std::unique_ptr<Session> session_;
};

// Checks each request and returns the results in the order of `requests`
// (a blocking convenience over SwarmChecker).
std::vector<SwarmResult> check_swarms(const SwarmSettings& settings,
                                      const std::vector<SwarmRequest>& requests);

}  // namespace korvane

#endif  // KORVANE_SWARM_SWARM_CHECKER_H_
