/*
 * Blocks SIGINT, SIGTERM, SIGUSR1 and SIGUSR2 and ignores SIGPIPE; watch() starts a thread that
 * takes one such signal with sigwait, then ends. output_closed() sends it SIGUSR2 to cancel
 * without an interruption; finish() sends SIGUSR1 to end it without cancelling.
 */
#include "cli/interrupt_watch.h"

#include <pthread.h>

namespace korvane::cli {

InterruptWatch::InterruptWatch() {
  signal(SIGPIPE, SIG_IGN);
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  sigaddset(&signals_, SIGUSR1);
  sigaddset(&signals_, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

void InterruptWatch::watch(std::function<void()> cancel) {
  thread_ = std::thread([this, cancel = std::move(cancel)] {
    int signal = 0;
    sigwait(&signals_, &signal);
    if (signal == SIGUSR2) {
      cancel();
    } else if (signal != SIGUSR1) {
      // signal_ is stored before interrupted_, so a reader that sees interrupted() true also gets
      // this signal's exit_status().
      signal_ = signal;
      interrupted_ = true;
      cancel();
    }
  });
}

void InterruptWatch::output_closed() { pthread_kill(thread_.native_handle(), SIGUSR2); }

void InterruptWatch::finish() {
  if (!thread_.joinable()) return;
  pthread_kill(thread_.native_handle(), SIGUSR1);
  thread_.join();
}

}  // namespace korvane::cli
