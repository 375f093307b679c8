/*
 * A shared byte budget that many holds draw from. A hold grows through grow_to, which rounds the
 * request up to a whole step and calls take. Under the mutex, take gives the hold a ticket the
 * first time it takes bytes. It then waits in 20 ms slices until the bytes fit or the hold's
 * ticket is the smallest one left. give_back, reached from release or the destructor, subtracts
 * the hold's bytes, drops its ticket and wakes the waiters.
 */
#include "web/byte_budget.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace korvane {

ByteBudget::Hold::Hold(Hold&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)),
      ticket_(std::exchange(other.ticket_, 0)) {}

// Bytes this hold already has go back to its own budget first, before it takes over the other
// hold's budget, bytes and ticket.
ByteBudget::Hold& ByteBudget::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    release();
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
    ticket_ = std::exchange(other.ticket_, 0);
  }
  return *this;
}

bool ByteBudget::Hold::grow_to(std::size_t bytes, const std::atomic<bool>* cancel) {
  if (budget_ == nullptr || bytes <= bytes_) return true;
  // With 4 MiB + 1 asked, rounded is 5 MiB, so take is asked for 5 MiB minus the bytes already
  // held. rounded can only come out below bytes when the addition wraps near the top of size_t;
  // then exactly bytes is asked.
  const std::size_t rounded = (bytes + kStep - 1) / kStep * kStep;
  return budget_->take(*this, (rounded < bytes ? bytes : rounded) - bytes_, cancel);
}

void ByteBudget::Hold::release() {
  if (budget_ != nullptr && bytes_ > 0) budget_->give_back(*this);
}

std::size_t ByteBudget::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::size_t ByteBudget::most_held() const {
  std::lock_guard lock(mutex_);
  return most_held_;
}

bool ByteBudget::take(Hold& hold, std::size_t more, const std::atomic<bool>* cancel) {
  std::unique_lock lock(mutex_);
  // Tickets only increase, so the smallest ticket in the set belongs to the oldest hold still
  // holding bytes.
  if (hold.ticket_ == 0) {
    hold.ticket_ = next_ticket_++;
    tickets_.insert(hold.ticket_);
  }
  // With a 10 MiB total, 6 MiB held and 4 MiB more asked, 10 <= 10 fits. With 7 MiB held it waits,
  // unless this hold is the oldest.
  auto fits = [&] { return held_ + more <= total_ || *tickets_.begin() == hold.ticket_; };
  while (!fits()) {
    if (cancel != nullptr && cancel->load()) {
      // A hold with no bytes leaves the line so it cannot stay oldest and block the rest. A hold
      // with bytes keeps them and its ticket.
      if (hold.bytes_ == 0) {
        tickets_.erase(hold.ticket_);
        hold.ticket_ = 0;
        changed_.notify_all();
      }
      return false;
    }
    // The timed wait makes the cancel flag get looked at again even when nobody notifies.
    changed_.wait_for(lock, std::chrono::milliseconds(20));
  }
  held_ += more;
  most_held_ = std::max(most_held_, held_);
  hold.bytes_ += more;
  return true;
}

void ByteBudget::give_back(Hold& hold) {
  {
    std::lock_guard lock(mutex_);
    held_ -= hold.bytes_;
    tickets_.erase(hold.ticket_);
  }
  hold.bytes_ = 0;
  hold.ticket_ = 0;
  // Notifying after the lock is dropped lets a waiter that may now be the oldest, or may now fit,
  // check again.
  changed_.notify_all();
}

}  // namespace korvane
