#include "serve/guarded_http_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

#include "testing/loopback_port.h"
#include "testing/wait_for.h"

namespace korvane {
namespace {

using std::chrono::milliseconds;

TEST(RequestHeadEnd, EndsAtTheFirstBlankLine) {
  const struct {
    std::string_view buffered;
    size_t end;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", 27},
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\nGET /x HTTP/1.1\r\n\r\n", 27},
      {"GET / HTTP/1.1\r\n\r\n", 18},
      {"\r\nGET / HTTP/1.1\r\n\r\n", 2},  // an empty request line, refused
      {"GET / HTTP/1.1\nHost: a\n\r\n", 25},
      {"GET / HTTP/1.1\r\nHost: a\r\n", std::string_view::npos},
      {"GET / HTTP/1.1\r\nHost: a\r\n\r", std::string_view::npos},
      {"GET / HTTP/1.1\n\nHost: a", std::string_view::npos},  // httplib skips a bare LF line
      {"", std::string_view::npos},
  };
  for (const auto& c : cases) EXPECT_EQ(request_head_end(c.buffered), c.end) << c.buffered;
}

// A TCP connection to 127.0.0.1.
class Client {
 public:
  explicit Client(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    const sockaddr_in address = testing::loopback_address(port);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  ~Client() { ::close(fd_); }
  void send(const std::string& bytes) {
    EXPECT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // What arrives until the server closes the connection (or 10 s pass);
  // `closed` tells which.
  std::string read_to_end(bool* closed = nullptr) {
    std::string got;
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) break;
      char buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        if (closed != nullptr) *closed = true;
        break;
      }
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

 private:
  const int fd_;
};

// The server with small limits, answering "ok" at "/".
class GuardedHttpServerTest : public ::testing::Test {
 protected:
  void start(milliseconds deadlines) {
    ConnectionLimits limits;
    limits.workers = 2;
    limits.max_head_bytes = 1024;
    limits.head_deadline = deadlines;
    limits.idle_deadline = deadlines;
    limits.max_connections = 8;
    server_ = std::make_unique<GuardedHttpServer>(limits, nullptr);
    server_->Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("ok", "text/plain");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
  }
  void TearDown() override {
    if (!server_) return;
    server_->stop_serving();
    thread_.join();
  }

  std::unique_ptr<GuardedHttpServer> server_;
  int port_ = 0;
  std::thread thread_;
};

// A head that never ends, or is too long, is answered without a worker,
// and an idle connection is closed; each connection then ends.
TEST_F(GuardedHttpServerTest, AHeadThatComesTooSlowlyOrTooLongIsRefused) {
  const struct {
    std::string sent;
    std::string answer;  // how the answer starts; "" for none
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: a\r\n", "HTTP/1.1 408 "},
      {"GET / HTTP/1.1\r\nX-Long: " + std::string(2000, 'z'), "HTTP/1.1 431 "},
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 200 "},  // then idle
      {"", ""},                                                // idle from the start
  };
  start(milliseconds(300));
  for (const auto& c : cases) {
    Client client(port_);
    if (!c.sent.empty()) client.send(c.sent);
    bool closed = false;
    const std::string answer = client.read_to_end(&closed);
    EXPECT_TRUE(closed) << c.sent;
    EXPECT_TRUE(c.answer.empty() ? answer.empty() : answer.starts_with(c.answer)) << c.sent << "\n"
                                                                                  << answer;
  }
}

// Beyond the most connections, a new one closes the one idle the longest
// and is answered.
TEST_F(GuardedHttpServerTest, ANewConnectionMakesRoomByClosingTheOldestIdleOne) {
  start(std::chrono::seconds(30));
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 8; ++i) {
    idle.push_back(std::make_unique<Client>(port_));
    ASSERT_TRUE(testing::wait_for([&] { return server_->open_connections() == i + 1; }));
  }
  Client late(port_);
  late.send("GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(late.read_to_end().starts_with("HTTP/1.1 200 "));
  bool closed = false;
  idle.front()->read_to_end(&closed);
  EXPECT_TRUE(closed);
  // The others stay.
  EXPECT_TRUE(testing::wait_for([&] { return server_->open_connections() == 7; }));
}

}  // namespace
}  // namespace korvane
