// A loopback SOCKS5 proxy for tests (RFC 1928 with the username/password
// login of RFC 1929). It asks every client for a login, records the user and
// password it is sent (as bytes, so a test sees exactly what the client
// decoded), refuses a wrong pair, and tunnels CONNECT to IPv4, IPv6 and
// domain-name targets; UDP ASSOCIATE and BIND are answered "command not
// supported". Thread-safety as RawHttpServer.
#ifndef KORVANE_TESTING_SOCKS5_PROXY_H_
#define KORVANE_TESTING_SOCKS5_PROXY_H_

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "testing/raw_http_server.h"

namespace korvane::test_servers {

class Socks5Proxy {
 public:
  struct Login {
    std::string user;
    std::string password;
  };

  // Takes the login `user`:`password` only.
  Socks5Proxy(std::string user, std::string password);

  int port() const { return server_.port(); }
  // Every login received so far, in order, right or wrong.
  std::vector<Login> logins() const;
  // Every CONNECT target so far ("127.0.0.1:8080", "name:80"), in order.
  std::vector<std::string> targets() const;
  // Waits until `count` logins have been received; false after `timeout`.
  bool wait_for_logins(size_t count, std::chrono::milliseconds timeout) const;

 private:
  void serve(RawHttpServer::Connection& client);

  const std::string user_;
  const std::string password_;
  mutable std::mutex mutex_;
  mutable std::condition_variable login_seen_;
  std::vector<Login> logins_;
  std::vector<std::string> targets_;
  RawHttpServer server_;  // last: its threads use the members above
};

}  // namespace korvane::test_servers

#endif  // KORVANE_TESTING_SOCKS5_PROXY_H_
