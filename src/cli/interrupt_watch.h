// SIGINT, SIGTERM and a closed standard output, taken on a thread of their
// own.
#ifndef KORVANE_CLI_INTERRUPT_WATCH_H_
#define KORVANE_CLI_INTERRUPT_WATCH_H_

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace korvane::cli {

// Calls the cancel routine on SIGINT or SIGTERM, or when standard output's
// reader has gone away (output_closed()). The signals are blocked in every
// thread and taken here with sigwait, so no handler runs in a signal context.
// A write to a closed pipe fails with EPIPE instead of killing the program,
// so that the library is still finished. Construct it before any thread
// starts, so that every thread inherits the blocked signals.
class InterruptWatch {
 public:
  InterruptWatch();
  void watch(std::function<void()> cancel);
  // Cancels the search from the watch's thread (any thread may call this,
  // once, while the watch runs): no one reads its rows any more.
  void output_closed();
  // Ends the watch; call before what the cancel routine touches goes away.
  void finish();
  bool interrupted() const { return interrupted_; }
  // The exit status after the signal taken: 130 for SIGINT, 143 for SIGTERM.
  int exit_status() const { return 128 + signal_.load(); }

 private:
  sigset_t signals_;
  std::thread thread_;
  std::atomic<bool> interrupted_{false};
  std::atomic<int> signal_{SIGINT};
};

}  // namespace korvane::cli

#endif  // KORVANE_CLI_INTERRUPT_WATCH_H_
