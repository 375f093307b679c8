// Waiting in a test for what it is about to assume, rather than for a fixed
// time that a busy machine may overrun.
#ifndef KORVANE_TESTING_WAIT_FOR_H_
#define KORVANE_TESTING_WAIT_FOR_H_

#include <chrono>
#include <functional>
#include <thread>

namespace korvane::testing {

// Asks `ready` every `step` until it says true or `limit` has passed; true
// when it said so.
inline bool wait_for(const std::function<bool()>& ready,
                     std::chrono::milliseconds limit = std::chrono::seconds(30),
                     std::chrono::milliseconds step = std::chrono::milliseconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace korvane::testing

#endif  // KORVANE_TESTING_WAIT_FOR_H_
