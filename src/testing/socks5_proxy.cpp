#include "testing/socks5_proxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "testing/socket_io.h"

namespace korvane::test_servers {
namespace {

constexpr int kPollMilliseconds = 100;

// Reads exactly `count` bytes from `fd` into `out`; false on close, error or
// stop.
bool read_exactly(int fd, size_t count, std::string& out, const RawHttpServer& server) {
  out.clear();
  char buffer[512];
  while (out.size() < count) {
    if (server.stopping()) return false;
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, kPollMilliseconds);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    const ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, count - out.size()), 0);
    if (got <= 0) return false;
    out.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

// Copies bytes both ways until either side closes or the server stops.
void relay(int a, int b, const RawHttpServer& server) {
  char buffer[16384];
  while (!server.stopping()) {
    pollfd entries[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    const int ready = ::poll(entries, 2, kPollMilliseconds);
    if (ready < 0 && errno != EINTR) return;
    for (int i = 0; i < 2; ++i) {
      if (entries[i].revents == 0) continue;
      const ssize_t got = ::recv(entries[i].fd, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      if (!send_all(entries[1 - i].fd, std::string_view(buffer, static_cast<size_t>(got)))) return;
    }
  }
}

// The reply to a request: `code` and an unspecified IPv4 address.
std::string reply(char code) {
  return std::string("\x05", 1) + code + std::string("\0\x01\0\0\0\0\0\0", 8);
}

}  // namespace

Socks5Proxy::Socks5Proxy(std::string user, std::string password)
    : user_(std::move(user)),
      password_(std::move(password)),
      server_([this](RawHttpServer::Connection& client) { serve(client); }) {}

std::vector<Socks5Proxy::Login> Socks5Proxy::logins() const {
  std::lock_guard lock(mutex_);
  return logins_;
}

std::vector<std::string> Socks5Proxy::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

bool Socks5Proxy::wait_for_logins(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return login_seen_.wait_for(lock, timeout, [&] { return logins_.size() >= count; });
}

void Socks5Proxy::serve(RawHttpServer::Connection& client) {
  const int fd = client.fd();
  std::string bytes;
  // The greeting: version 5 and the login methods the client offers.
  if (!read_exactly(fd, 2, bytes, server_) || bytes[0] != 5) return;
  std::string methods;
  if (!read_exactly(fd, static_cast<unsigned char>(bytes[1]), methods, server_)) return;
  if (methods.find('\x02') == std::string::npos) {
    send_all(fd, std::string_view("\x05\xff", 2));
    return;
  }
  if (!send_all(fd, std::string_view("\x05\x02", 2))) return;
  // The login: version 1, the user and the password, each after its length.
  Login login;
  if (!read_exactly(fd, 2, bytes, server_) || bytes[0] != 1) return;
  if (!read_exactly(fd, static_cast<unsigned char>(bytes[1]), login.user, server_)) return;
  if (!read_exactly(fd, 1, bytes, server_)) return;
  if (!read_exactly(fd, static_cast<unsigned char>(bytes[0]), login.password, server_)) return;
  const bool right = login.user == user_ && login.password == password_;
  {
    std::lock_guard lock(mutex_);
    logins_.push_back(login);
  }
  login_seen_.notify_all();
  if (!send_all(fd, right ? std::string_view("\x01\x00", 2) : std::string_view("\x01\x01", 2)) ||
      !right) {
    return;
  }
  // The request: version, command, reserved, the target's address and port.
  if (!read_exactly(fd, 4, bytes, server_) || bytes[0] != 5) return;
  const char command = bytes[1];
  std::string host;
  std::string address;
  switch (bytes[3]) {
    case 1: {
      if (!read_exactly(fd, 4, address, server_)) return;
      char text[INET_ADDRSTRLEN];
      host = ::inet_ntop(AF_INET, address.data(), text, sizeof text);
      break;
    }
    case 4: {
      if (!read_exactly(fd, 16, address, server_)) return;
      char text[INET6_ADDRSTRLEN];
      host = ::inet_ntop(AF_INET6, address.data(), text, sizeof text);
      break;
    }
    case 3:
      if (!read_exactly(fd, 1, bytes, server_)) return;
      if (!read_exactly(fd, static_cast<unsigned char>(bytes[0]), host, server_)) return;
      break;
    default:
      send_all(fd, reply(8));  // address type not supported
      return;
  }
  if (!read_exactly(fd, 2, bytes, server_)) return;
  const int port = static_cast<unsigned char>(bytes[0]) << 8 | static_cast<unsigned char>(bytes[1]);
  if (command != 1) {
    send_all(fd, reply(7));  // command not supported
    return;
  }
  {
    std::lock_guard lock(mutex_);
    targets_.push_back((host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                       std::to_string(port));
  }
  const int upstream = connect_to(host, std::to_string(port));
  if (upstream < 0) {
    send_all(fd, reply(5));  // connection refused
    return;
  }
  if (send_all(fd, reply(0))) relay(fd, upstream, server_);
  ::close(upstream);
}

}  // namespace korvane::test_servers
