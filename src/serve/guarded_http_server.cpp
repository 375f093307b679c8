#include "serve/guarded_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;

// What a closing connection may still send, read and dropped, and for how
// long, so that the answer before it is not lost to a reset.
constexpr size_t kDrainBytes = 1 << 20;
constexpr std::chrono::milliseconds kDrainTime{1000};
// How long a stop lets the requests being answered finish their answers
// before their connections are shut down.
constexpr std::chrono::milliseconds kStopGrace{1000};

enum class Waiting { kHead, kIdle, kClosing };

struct Connection {
  explicit Connection(int fd) : fd(fd) {}
  const int fd;
  std::string in;  // received, not yet read by a request
  Waiting waiting = Waiting::kHead;
  Clock::time_point since = Clock::now();  // began to wait
  Clock::time_point deadline;
  size_t dropped = 0;
  bool close_after = false;  // the answer's request is not all read
};
using ConnectionPtr = std::unique_ptr<Connection>;

// The status that refuses `request` before its body is read, or 0.
int refusal_status(const httplib::Request& request) {
  if (request.method != "GET" && request.method != "HEAD") return 405;
  if (request.has_header("Transfer-Encoding")) return 413;
  const std::string length = request.get_header_value("Content-Length");
  if (!length.empty() && length != "0") return 413;
  return 0;
}

void refuse(const httplib::Request& request, httplib::Response& response, int status) {
  response.status = status;
  if (status == 405) response.set_header("Allow", "GET, HEAD");
  response.set_content(status == 405 ? "只接受 GET 和 HEAD 请求\n" : "请求不能带正文\n",
                       "text/plain; charset=utf-8");
  (void)request;
}

// Answers after which the rest of the connection cannot be trusted to
// start a request.
bool closes_connection(int status) {
  return status == 400 || status == 405 || status == 413 || status == 414 || status == 431;
}

std::string address_text(const sockaddr_storage& address, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  return text;
}

// Waits until `fd` is ready for `events` or `deadline` has passed.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

// A request's view of its connection: reads come from the connection's
// buffer first, then from the socket until `read_deadline`; the answer is
// written until `send_deadline` after its first byte.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(Connection& connection, Clock::time_point read_deadline,
                   std::chrono::milliseconds send_time)
      : c_(connection), read_deadline_(read_deadline), send_time_(send_time) {}

  bool is_readable() const override {
    return taken_ < c_.in.size() || wait_for(c_.fd, POLLIN, read_deadline_);
  }
  bool is_writable() const override { return wait_for(c_.fd, POLLOUT, send_deadline()); }

  ssize_t read(char* ptr, size_t size) override {
    if (taken_ < c_.in.size()) {
      const size_t n = std::min(size, c_.in.size() - taken_);
      std::memcpy(ptr, c_.in.data() + taken_, n);
      taken_ += n;
      return static_cast<ssize_t>(n);
    }
    for (;;) {
      if (!wait_for(c_.fd, POLLIN, read_deadline_)) return -1;
      const ssize_t n = ::recv(c_.fd, ptr, size, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      return n;
    }
  }

  ssize_t write(const char* ptr, size_t size) override {
    for (;;) {
      if (!wait_for(c_.fd, POLLOUT, send_deadline())) return -1;
      const ssize_t n = ::send(c_.fd, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      return n;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(c_.fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      ip = address_text(address, port);
    }
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(c_.fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      ip = address_text(address, port);
    }
  }
  socket_t socket() const override { return c_.fd; }

  // How much of the connection's buffer the request has read.
  size_t taken() const { return taken_; }

 private:
  Clock::time_point send_deadline() const {
    if (!send_deadline_) send_deadline_ = Clock::now() + send_time_;
    return *send_deadline_;
  }

  Connection& c_;
  const Clock::time_point read_deadline_;
  const std::chrono::milliseconds send_time_;
  mutable std::optional<Clock::time_point> send_deadline_;
  size_t taken_ = 0;
};

// The request a worker thread answers, for the logger.
struct Answering {
  Connection* connection = nullptr;
  Clock::time_point started;
};
thread_local Answering answering;

}  // namespace

size_t request_head_end(std::string_view buffered) {
  // httplib ends the head at a line that is CRLF alone; a request line that
  // is empty ends it too (and is refused).
  if (buffered.starts_with("\r\n")) return 2;
  const size_t blank = buffered.find("\n\r\n");
  return blank == std::string_view::npos ? blank : blank + 3;
}

struct GuardedHttpServer::Connections {
  Connections(GuardedHttpServer& server, ConnectionLimits limits,
              std::function<void(const AnsweredRequest&)> log)
      : server(server), limits(limits), log(std::move(log)) {
    if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  }
  ~Connections() {
    shut_down();
    for (int fd : wake_pipe) {
      if (fd >= 0) ::close(fd);
    }
  }

  GuardedHttpServer& server;
  const ConnectionLimits limits;
  const std::function<void(const AnsweredRequest&)> log;
  std::atomic<bool> stop_requested{false};
  std::atomic<bool> stopping{false};

  mutable std::mutex mutex;
  std::condition_variable ready_changed;
  std::condition_variable busy_changed;
  int busy = 0;                      // connections in a worker's hands
  std::deque<ConnectionPtr> ready;   // a whole head buffered, for a worker
  std::vector<ConnectionPtr> inbox;  // new or given back, for the event thread
  std::unordered_set<int> open;      // every connection's socket
  int wake_pipe[2] = {-1, -1};
  std::thread events;
  std::vector<std::thread> workers;

  void start() {
    events = std::thread([this] { run_events(); });
    for (int i = 0; i < std::max(1, limits.workers); ++i) {
      workers.emplace_back([this] { run_worker(); });
    }
  }

  void wake() {
    const char byte = 0;
    if (wake_pipe[1] >= 0) (void)!::write(wake_pipe[1], &byte, 1);
  }

  void adopt(int fd) {
    auto connection = std::make_unique<Connection>(fd);
    connection->deadline = connection->since + limits.head_deadline;
    std::lock_guard lock(mutex);
    if (stopping) {
      ::close(fd);
      return;
    }
    open.insert(fd);
    inbox.push_back(std::move(connection));
    wake();
  }

  void close_connection(ConnectionPtr connection) {
    std::lock_guard lock(mutex);
    open.erase(connection->fd);
    ::close(connection->fd);
  }

  // Gives `connection` back to the event thread.
  void park(ConnectionPtr connection) {
    std::lock_guard lock(mutex);
    inbox.push_back(std::move(connection));
    wake();
  }

  void make_ready(ConnectionPtr connection) {
    {
      std::lock_guard lock(mutex);
      ready.push_back(std::move(connection));
    }
    ready_changed.notify_one();
  }

  // Sends what the client asked for no further, then reads and drops what it
  // still sends for a moment before closing.
  void start_closing(Connection& c) {
    ::shutdown(c.fd, SHUT_WR);
    c.waiting = Waiting::kClosing;
    c.deadline = Clock::now() + kDrainTime;
    c.dropped = 0;
  }

  // Answers a connection whose head never came whole, without a worker.
  void refuse_head(Connection& c, int status) {
    const std::string answer =
        "HTTP/1.1 " + std::to_string(status) +
        (status == 408 ? " Request Timeout" : " Request Header Fields Too Large") +
        "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    (void)::send(c.fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (log) log({"", "", status, std::chrono::microseconds(0)});
    start_closing(c);
  }

  // Reads what `c` sent. Returns false when the connection is to be closed;
  // moves it to the ready queue (leaving `c` null) when its head is whole.
  bool read_from(ConnectionPtr& c) {
    char chunk[16384];
    const ssize_t n = ::recv(c->fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (n <= 0) return false;
    if (c->waiting == Waiting::kClosing) {
      c->dropped += static_cast<size_t>(n);
      return c->dropped <= kDrainBytes;
    }
    if (c->waiting == Waiting::kIdle) {
      c->waiting = Waiting::kHead;
      c->deadline = Clock::now() + limits.head_deadline;
    }
    c->in.append(chunk, static_cast<size_t>(n));
    if (request_head_end(c->in) != std::string::npos) {
      make_ready(std::move(c));
    } else if (c->in.size() > limits.max_head_bytes) {
      refuse_head(*c, 431);
    }
    return true;
  }

  // Closes waiting connections, those that have waited longest first (idle
  // ones before unfinished heads), until at most max_connections are open.
  void make_room(std::vector<ConnectionPtr>& parked) {
    size_t count;
    {
      std::lock_guard lock(mutex);
      count = open.size();
    }
    const size_t most = static_cast<size_t>(std::max(1, limits.max_connections));
    if (count <= most) return;
    const auto rank = [](const Connection& c) {
      return c.waiting == Waiting::kClosing ? 0 : c.waiting == Waiting::kIdle ? 1 : 2;
    };
    std::sort(parked.begin(), parked.end(), [&](const ConnectionPtr& a, const ConnectionPtr& b) {
      return rank(*a) != rank(*b) ? rank(*a) < rank(*b) : a->since < b->since;
    });
    size_t closed = 0;
    while (count - closed > most && closed < parked.size()) {
      close_connection(std::move(parked[closed++]));
    }
    parked.erase(parked.begin(), parked.begin() + static_cast<std::ptrdiff_t>(closed));
  }

  void run_events() {
    std::vector<ConnectionPtr> parked;
    std::vector<pollfd> polled;
    while (!stopping) {
      const auto now = Clock::now();
      auto next = now + std::chrono::hours(1);
      polled.assign(1, pollfd{wake_pipe[0], POLLIN, 0});
      for (const ConnectionPtr& c : parked) {
        polled.push_back({c->fd, POLLIN, 0});
        next = std::min(next, c->deadline);
      }
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now);
      const int n = ::poll(polled.data(), polled.size(),
                           static_cast<int>(std::clamp<int64_t>(wait.count(), 0, 3600000)));
      if (stopping) break;
      if (n < 0) {
        // Out of memory for the poll: try again in a moment.
        if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      if (polled[0].revents != 0) {
        char bytes[256];
        while (::read(wake_pipe[0], bytes, sizeof bytes) > 0) {
        }
      }
      for (size_t i = 0; i < parked.size(); ++i) {
        if (polled[i + 1].revents != 0 && !read_from(parked[i])) {
          close_connection(std::move(parked[i]));
        }
      }
      const auto after = Clock::now();
      for (ConnectionPtr& c : parked) {
        if (!c || c->deadline > after) continue;
        if (c->waiting == Waiting::kHead && !c->in.empty()) {
          refuse_head(*c, 408);
        } else {
          close_connection(std::move(c));
        }
      }
      std::erase_if(parked, [](const ConnectionPtr& c) { return !c; });
      {
        std::lock_guard lock(mutex);
        for (ConnectionPtr& c : inbox) parked.push_back(std::move(c));
        inbox.clear();
      }
      make_room(parked);
    }
    for (ConnectionPtr& c : parked) close_connection(std::move(c));
  }

  enum class Next { kClose, kLinger, kPark, kAgain };

  // Answers the request whose head `c` holds.
  Next answer(Connection& c) {
    ConnectionStream stream(c, Clock::now() + limits.head_deadline, limits.send_deadline);
    answering = {&c, Clock::now()};
    bool closed = false;
    const bool written =
        server.process_request(stream, stopping, closed, [&c](httplib::Request& request) {
          if (refusal_status(request) == 0) return;
          // The answer says the connection ends here.
          c.close_after = true;
          request.headers.erase("Connection");
          request.set_header("Connection", "close");
        });
    answering = {};
    c.in.erase(0, stream.taken());
    if (c.close_after) return Next::kLinger;
    if (!written || closed || stopping) return Next::kClose;
    if (request_head_end(c.in) != std::string::npos) return Next::kAgain;
    const auto now = Clock::now();
    c.since = now;
    c.waiting = c.in.empty() ? Waiting::kIdle : Waiting::kHead;
    c.deadline = now + (c.in.empty() ? limits.idle_deadline : limits.head_deadline);
    return Next::kPark;
  }

  void run_worker() {
    for (;;) {
      ConnectionPtr c;
      {
        std::unique_lock lock(mutex);
        ready_changed.wait(lock, [this] { return stopping || !ready.empty(); });
        if (stopping) return;
        c = std::move(ready.front());
        ready.pop_front();
        ++busy;
      }
      switch (answer(*c)) {
        case Next::kClose:
          close_connection(std::move(c));
          break;
        case Next::kLinger:
          start_closing(*c);
          park(std::move(c));
          break;
        case Next::kPark:
          park(std::move(c));
          break;
        case Next::kAgain:  // behind the others that wait
          make_ready(std::move(c));
          break;
      }
      {
        std::lock_guard lock(mutex);
        --busy;
      }
      busy_changed.notify_all();
    }
  }

  void logged(const httplib::Request& request, const httplib::Response& response) {
    if (answering.connection != nullptr && closes_connection(response.status)) {
      answering.connection->close_after = true;
    }
    if (!log) return;
    log({request.method, request.path, response.status,
         std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - answering.started)});
  }

  // Every connection's blocked reads and writes return at once.
  void shut_down_sockets() {
    std::lock_guard lock(mutex);
    for (int fd : open) ::shutdown(fd, SHUT_RDWR);
  }

  void shut_down() {
    {
      std::unique_lock lock(mutex);
      stopping = true;
      wake();
      busy_changed.wait_for(lock, kStopGrace, [this] { return busy == 0; });
    }
    shut_down_sockets();
    ready_changed.notify_all();
    if (events.joinable()) events.join();
    for (std::thread& worker : workers) {
      if (worker.joinable()) worker.join();
    }
    workers.clear();
    std::lock_guard lock(mutex);
    for (ConnectionPtr& c : inbox) ready.push_back(std::move(c));
    inbox.clear();
    for (ConnectionPtr& c : ready) {
      open.erase(c->fd);
      ::close(c->fd);
    }
    ready.clear();
  }
};

namespace {

// httplib's task queue, run inline: an accepted socket is given to the
// event thread at once; shutting the queue down ends the threads.
class AdoptingQueue final : public httplib::TaskQueue {
 public:
  explicit AdoptingQueue(GuardedHttpServer::Connections& connections) : c_(connections) {
    c_.start();
  }
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override { c_.shut_down(); }

 private:
  GuardedHttpServer::Connections& c_;
};

}  // namespace

GuardedHttpServer::GuardedHttpServer(ConnectionLimits limits,
                                     std::function<void(const AnsweredRequest&)> log)
    : connections_(std::make_unique<Connections>(*this, limits, std::move(log))) {
  // SO_REUSEADDR only: a restart binds at once, a second server does not.
  set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  set_payload_max_length(0);
  // What the answers' Keep-Alive header tells the clients.
  set_keep_alive_timeout(
      std::chrono::duration_cast<std::chrono::seconds>(limits.idle_deadline).count());
  set_keep_alive_max_count(1000000);
  Connections* connections = connections_.get();
  new_task_queue = [this, connections]() -> httplib::TaskQueue* {
    // httplib listens with a backlog of 5: clients connecting faster than
    // one accept each would wait a second for their SYN to be sent again.
    ::listen(svr_sock_.load(), SOMAXCONN);
    // A stop asked before the accept loop began ends it now.
    if (connections->stop_requested) ::shutdown(svr_sock_.load(), SHUT_RDWR);
    return new AdoptingQueue(*connections);
  };
  set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
    const int status = refusal_status(request);
    if (status == 0) return HandlerResponse::Unhandled;
    refuse(request, response, status);
    return HandlerResponse::Handled;
  });
  set_expect_100_continue_handler([](const httplib::Request& request, httplib::Response& response) {
    const int status = refusal_status(request);
    if (status == 0) return 100;
    refuse(request, response, status);
    return status;
  });
  set_logger([connections](const httplib::Request& request, const httplib::Response& response) {
    connections->logged(request, response);
  });
}

GuardedHttpServer::~GuardedHttpServer() {
  stop_serving();
  connections_->shut_down();
}

void GuardedHttpServer::stop_serving() {
  if (!connections_->stop_requested.exchange(true)) stop();
}

int GuardedHttpServer::open_connections() const {
  std::lock_guard lock(connections_->mutex);
  return static_cast<int>(connections_->open.size());
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
  connections_->adopt(sock);
  return true;
}

}  // namespace korvane
