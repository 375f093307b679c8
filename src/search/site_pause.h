// "No request to this site before time T": the pause a site asks for (a 429
// or 503 answer with Retry-After), shared by the worker threads of a search
// so that none of them sends a request to the site before it ends.
//
// Thread-safety: every member may be called on any number of threads at once.
#ifndef KORVANE_SEARCH_SITE_PAUSE_H_
#define KORVANE_SEARCH_SITE_PAUSE_H_

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace korvane {

class SitePause {
 public:
  using Clock = std::chrono::steady_clock;

  // No request before `until`. A pause is never shortened: a time before the
  // one already set changes nothing.
  void pause_until(Clock::time_point until);
  // Returns true at once when no pause holds. Otherwise blocks until the
  // pause (as long as it has grown meanwhile) is over and returns true, or
  // until end_waits() and returns false.
  bool wait_turn();
  // Ends every wait at once, and every later one that would block: for a
  // search that stops. Cannot be undone.
  void end_waits();
  // How many callers of wait_turn() are blocked in it now.
  int waiting() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable ended_changed_;
  Clock::time_point until_{};  // guarded by mutex_
  bool ended_ = false;         // guarded by mutex_
  int waiting_ = 0;            // guarded by mutex_
};

}  // namespace korvane

#endif  // KORVANE_SEARCH_SITE_PAUSE_H_
