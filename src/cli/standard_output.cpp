#include "cli/standard_output.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>

#include "cli/exit_status.h"
#include "text/system_error_text.h"

namespace korvane::cli {

std::atomic<bool> output_closed{false};

namespace {

// The errno of the first failed write; 0 while none failed.
std::atomic<int> first_output_error{0};

}  // namespace

bool note_output_closed(int error) {
  int none = 0;
  first_output_error.compare_exchange_strong(none, error);
  pollfd out{STDOUT_FILENO, 0, 0};
  const bool gone = poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
  if (error == EPIPE || gone) output_closed = true;
  return output_closed;
}

int output_status(int status) {
  std::cout.flush();
  if (std::cout) return status;
  if (note_output_closed(errno)) return kExitOutputClosed;
  const std::string why = system_error_text(first_output_error.load());
  std::cerr << "korvane-search: 结果没能写出（" << why << "）\n";
  return kExitFailure;
}

int terminal_columns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 0;
}

}  // namespace korvane::cli
