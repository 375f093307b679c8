// Plain socket calls the loopback proxies of the tests share.
#ifndef KORVANE_TESTING_SOCKET_IO_H_
#define KORVANE_TESTING_SOCKET_IO_H_

#include <string>
#include <string_view>

namespace korvane::test_servers {

// A socket (close-on-exec) connected to `host`:`port`, the port given as
// digits; -1 when no address of the host takes the connection.
int connect_to(const std::string& host, const std::string& port);

// Sends all of `bytes` (never raising SIGPIPE); false when the peer is gone.
bool send_all(int fd, std::string_view bytes);

}  // namespace korvane::test_servers

#endif  // KORVANE_TESTING_SOCKET_IO_H_
