#include "search/site_pause.h"

#include <algorithm>

namespace korvane {

void SitePause::pause_until(Clock::time_point until) {
  std::lock_guard lock(mutex_);
  until_ = std::max(until_, until);
}

bool SitePause::wait_turn() {
  std::unique_lock lock(mutex_);
  while (Clock::now() < until_) {
    if (ended_) return false;
    ++waiting_;
    ended_changed_.wait_until(lock, until_);
    --waiting_;
  }
  return true;
}

void SitePause::end_waits() {
  std::lock_guard lock(mutex_);
  ended_ = true;
  ended_changed_.notify_all();
}

int SitePause::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

}  // namespace korvane
