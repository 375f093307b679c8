#include "search/site_pause.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "testing/wait_for.h"

namespace korvane {
namespace {

using Clock = SitePause::Clock;
using std::chrono::milliseconds;

TEST(SitePause, WithoutAPauseEveryTurnComesAtOnce) {
  SitePause pause;
  EXPECT_TRUE(pause.wait_turn());
  pause.pause_until(Clock::now() - milliseconds(1));  // already over
  EXPECT_TRUE(pause.wait_turn());
  pause.end_waits();
  EXPECT_TRUE(pause.wait_turn());  // nothing to wait for
}

// A turn never comes before the pause ends: neither an earlier time nor a
// pause grown while a thread waits lets it through early.
TEST(SitePause, ATurnComesWhenThePauseEnds) {
  SitePause pause;
  const Clock::time_point first_end = Clock::now() + milliseconds(100);
  pause.pause_until(first_end);
  pause.pause_until(Clock::now() + milliseconds(10));  // does not shorten it
  EXPECT_TRUE(pause.wait_turn());
  EXPECT_GE(Clock::now(), first_end);

  pause.pause_until(Clock::now() + milliseconds(50));
  Clock::time_point turn{};
  std::thread waiter([&] {
    EXPECT_TRUE(pause.wait_turn());
    turn = Clock::now();
  });
  const Clock::time_point grown_end = Clock::now() + milliseconds(200);
  pause.pause_until(grown_end);
  waiter.join();
  EXPECT_GE(turn, grown_end);
}

TEST(SitePause, EndWaitsReleasesEveryWaiterAtOnceAndEveryLaterOne) {
  SitePause pause;
  pause.pause_until(Clock::now() + std::chrono::minutes(10));
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      EXPECT_FALSE(pause.wait_turn());
      ++released;
    });
  }
  ASSERT_TRUE(testing::wait_for([&] { return pause.waiting() == 4; }));
  EXPECT_EQ(released.load(), 0);
  pause.end_waits();
  for (std::thread& waiter : waiters) waiter.join();  // a hang here is the failure
  EXPECT_EQ(released.load(), 4);
  EXPECT_EQ(pause.waiting(), 0);
  EXPECT_FALSE(pause.wait_turn());
}

}  // namespace
}  // namespace korvane
