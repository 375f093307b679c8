#include "web/byte_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace korvane {
namespace {

using std::chrono::milliseconds;
constexpr std::size_t kMiB = ByteBudget::kStep;

struct WaitCase {
  const char* what;
  std::size_t older;  // bytes of a hold that took its bytes first (0: none)
  std::size_t asked;  // what a newer hold grows to
  bool waits;         // until the older hold gives its bytes back
};

TEST(ByteBudget, AHoldWaitsOnlyWhileItsBytesDoNotFitAndItIsNotTheOldest) {
  const WaitCase cases[] = {
      {"fits beside", 6 * kMiB, 4 * kMiB, false},
      {"one step too many", 7 * kMiB, 4 * kMiB, true},
      {"rounded up to a step", 6 * kMiB, 4 * kMiB + 1, true},
      {"the oldest grows past the budget", 0, 25 * kMiB, false},
      {"a newer hold waits behind an oversized one", 25 * kMiB, 1, true},
  };
  for (const WaitCase& c : cases) {
    ByteBudget budget(10 * kMiB);
    ByteBudget::Hold older(&budget);
    if (c.older > 0) {
      ASSERT_TRUE(older.grow_to(c.older, nullptr)) << c.what;
    }
    ByteBudget::Hold newer(&budget);
    auto grown = std::async(std::launch::async, [&] { return newer.grow_to(c.asked, nullptr); });
    // Not a speed goal: a hold that does not wait grows long before.
    const bool waited =
        grown.wait_for(milliseconds(c.waits ? 100 : 10000)) != std::future_status::ready;
    EXPECT_EQ(waited, c.waits) << c.what;
    older.release();
    EXPECT_TRUE(grown.get()) << c.what;
    EXPECT_GE(newer.bytes(), c.asked) << c.what;
    EXPECT_EQ(budget.held(), newer.bytes()) << c.what;
    newer.release();
    EXPECT_EQ(budget.held(), 0u) << c.what;
  }
}

TEST(ByteBudget, ACancelEndsAWaitAndKeepsWhatWasHeld) {
  ByteBudget budget(4 * kMiB);
  ByteBudget::Hold older(&budget);
  ASSERT_TRUE(older.grow_to(4 * kMiB, nullptr));
  ByteBudget::Hold waiting(&budget);
  std::atomic<bool> cancel{false};
  auto grown = std::async(std::launch::async, [&] { return waiting.grow_to(kMiB, &cancel); });
  ASSERT_EQ(grown.wait_for(milliseconds(100)), std::future_status::timeout);
  cancel = true;
  EXPECT_FALSE(grown.get());
  EXPECT_EQ(waiting.bytes(), 0u);
  EXPECT_EQ(budget.held(), 4 * kMiB);
  // The cancelled hold did not stay in line: a third hold becomes the oldest
  // once the first is gone.
  older.release();
  ByteBudget::Hold third(&budget);
  EXPECT_TRUE(third.grow_to(8 * kMiB, nullptr));
}

TEST(ByteBudget, HoldsThatGrowTogetherAllEndWithinTheBudgetAndTheLargestHold) {
  // Every hold grows step by step to more than the budget: without the
  // oldest going first they would wait for each other for ever.
  constexpr std::size_t kLargest = 12 * kMiB;
  ByteBudget budget(10 * kMiB);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 5; ++round) {
        ByteBudget::Hold hold(&budget);
        for (std::size_t bytes = kMiB; bytes <= kLargest; bytes += kMiB) {
          ASSERT_TRUE(hold.grow_to(bytes, nullptr));
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(budget.held(), 0u);
  EXPECT_LE(budget.most_held(), budget.total() + kLargest);
}

TEST(ByteBudget, AHoldWithoutABudgetNeverWaits) {
  ByteBudget::Hold hold;
  EXPECT_TRUE(hold.grow_to(std::size_t{1} << 40, nullptr));
  EXPECT_EQ(hold.bytes(), 0u);
}

}  // namespace
}  // namespace korvane
