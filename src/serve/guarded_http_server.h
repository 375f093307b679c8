// An httplib::Server that owns its connections and states their limits, so
// that no client, however slow, idle, large or many, keeps another one
// waiting longer than they say.
//
// One event thread holds every connection that is not being answered: new
// ones, keep-alive ones between requests, and ones whose request head (the
// request line and headers, up to the blank line) is not all there yet. It
// reads what they send into the connection's own buffer and hands a
// connection to a worker only once a whole request head is buffered, so a
// client trickling its headers or holding an idle connection occupies no
// worker. A head that is not complete within `head_deadline` is answered 408,
// one larger than `max_head_bytes` 431, and either connection closed; an idle
// keep-alive connection is closed after `idle_deadline`. At most
// `max_connections` are open: a new one makes room by closing the waiting
// connection that has waited longest (idle ones first).
//
// A worker answers with httplib's own parser and routing, reading from the
// connection's buffer, which is kept from one request to the next: requests
// sent back to back (pipelined) are answered each, in order. Only GET and
// HEAD without a body are taken: any other method is answered 405, a
// request announcing a body 413, before a byte of its body is read, and the
// connection is then closed (what the client still sends is read and
// dropped for a moment, so that the answer reaches it). An answer must be
// taken by its client within `send_deadline`, else its connection is closed.
//
// stop_serving() ends the server within a moment whatever its clients do:
// the answers being written get a second to finish, then every connection
// is shut down, and the workers return once their handlers do.
// The listening socket is exclusive (no SO_REUSEPORT): a second server on
// the same address fails to bind. It listens with the system's largest
// backlog, not httplib's 5. The class sets httplib's task queue, socket
// options, pre-routing, Expect and logger hooks itself: its users set
// handlers, the exception handler and TCP_NODELAY only.
#ifndef KORVANE_SERVE_GUARDED_HTTP_SERVER_H_
#define KORVANE_SERVE_GUARDED_HTTP_SERVER_H_

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace korvane {

struct ConnectionLimits {
  // Requests answered at once.
  int workers = 16;
  size_t max_head_bytes = 16 * 1024;
  std::chrono::milliseconds head_deadline{10000};
  std::chrono::milliseconds idle_deadline{30000};
  std::chrono::milliseconds send_deadline{10000};
  int max_connections = 512;
};

// One answered request, for the access log: the path has no query (the
// API key is in it).
struct AnsweredRequest {
  std::string method;
  std::string path;
  int status = 0;
  std::chrono::microseconds took{0};
};

// The end of the request head at the start of `buffered` (the offset after
// its blank line), or npos while it is not all there.
size_t request_head_end(std::string_view buffered);

class GuardedHttpServer : public httplib::Server {
 public:
  // `log` (may be empty) is called once per answer, on a worker thread.
  GuardedHttpServer(ConnectionLimits limits, std::function<void(const AnsweredRequest&)> log);
  ~GuardedHttpServer() override;

  // Closes the listening socket and every connection; listen_after_bind()
  // returns once the workers have. Any thread may call it, more than once,
  // also before listen_after_bind() has begun.
  void stop_serving();
  // Connections open now: for the tests of the limits.
  int open_connections() const;

  struct Connections;

 private:
  bool process_and_close_socket(socket_t sock) override;

  std::unique_ptr<Connections> connections_;
};

}  // namespace korvane

#endif  // KORVANE_SERVE_GUARDED_HTTP_SERVER_H_
