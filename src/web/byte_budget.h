// Bytes that several transfers hold together, shared by the threads of a
// process: a page's body takes its bytes from the budget as they arrive and
// gives them back once the page has been read, so that raising the size
// limit of a page makes large pages wait for each other rather than
// multiply the memory held. Small pages never notice it.
//
// No wait can last for ever: the oldest hold that holds any bytes (the
// first to take some) never waits, so it ends and makes room for the next.
// The budget may therefore be exceeded by that one hold: the bytes held are
// at most total() plus the largest hold.
//
// Thread-safety: a ByteBudget may be used by any number of threads at once;
// one Hold by one thread at a time.
#ifndef KORVANE_WEB_BYTE_BUDGET_H_
#define KORVANE_WEB_BYTE_BUDGET_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

namespace korvane {

class ByteBudget {
 public:
  // The bytes of one page (or any other buffer) taken from a budget; gives
  // them back when it is destroyed or release() is called. A hold made
  // without a budget takes nothing and never waits.
  class Hold {
   public:
    Hold() = default;
    explicit Hold(ByteBudget* budget) : budget_(budget) {}
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { release(); }

    // Makes the hold at least `bytes` (taken in steps of kStep, so that a
    // growing body asks the budget once per step). Waits while they do not
    // fit beside the bytes of the other holds, unless this is the oldest
    // hold. False, holding what it held before, when `cancel` turned true
    // during the wait (it is looked at every few milliseconds).
    bool grow_to(std::size_t bytes, const std::atomic<bool>* cancel);
    // Gives every byte back; the hold may then grow again as a new one.
    void release();
    std::size_t bytes() const { return bytes_; }

   private:
    friend class ByteBudget;
    ByteBudget* budget_ = nullptr;
    std::size_t bytes_ = 0;
    std::uint64_t ticket_ = 0;  // its place among the holds; 0 while empty
  };

  static constexpr std::size_t kStep = std::size_t{1} << 20;

  explicit ByteBudget(std::size_t total_bytes) : total_(total_bytes) {}
  ByteBudget(const ByteBudget&) = delete;
  ByteBudget& operator=(const ByteBudget&) = delete;

  std::size_t total() const { return total_; }
  // The bytes all holds hold now, and the most they held at once.
  std::size_t held() const;
  std::size_t most_held() const;

 private:
  bool take(Hold& hold, std::size_t more, const std::atomic<bool>* cancel);
  void give_back(Hold& hold);

  const std::size_t total_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t held_ = 0;
  std::size_t most_held_ = 0;
  std::uint64_t next_ticket_ = 1;
  std::set<std::uint64_t> tickets_;  // of the holds that hold bytes, oldest first
};

}  // namespace korvane

#endif  // KORVANE_WEB_BYTE_BUDGET_H_
