// The Torznab server: Jackett's paths on cpp-httplib, its connections held
// within stated limits (guarded_http_server.h), each request answered on a
// worker thread, searches of the engines shared and bounded
// (live_searches.h) and the local library read for the same words. Besides
// the Torznab paths, "/" answers a short plain page naming the feed's
// address; every answer is logged (method, path without its query, status,
// time taken), and a handler that throws is answered with a Torznab error.
#ifndef KORVANE_SERVE_TORZNAB_SERVER_H_
#define KORVANE_SERVE_TORZNAB_SERVER_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/search_engine.h"
#include "library/library_writer.h"
#include "search/search_run.h"
#include "serve/guarded_http_server.h"
#include "serve/live_searches.h"
#include "serve/torznab_xml.h"

namespace korvane {

inline constexpr int kDefaultServePort = 9117;
inline constexpr std::string_view kDefaultServeAddress = "127.0.0.1";

struct ServeOptions {
  std::string address = std::string(kDefaultServeAddress);
  int port = kDefaultServePort;  // 0: any free port
  std::string api_key;
  // How long a request's live search may take when it asks for no budget.
  std::chrono::milliseconds time_budget{std::chrono::seconds(20)};
  // The library read for every search (opened read-only per request); ""
  // for none. Its writer is given apart.
  std::string library_path;
  int64_t library_max_rows = 0;
  SearchOptions search_options;
  std::string proxy;
  TorznabLimits limits;
  // Requests served at once (`workers`), and the connections' limits.
  ConnectionLimits connections;
  // Searches of the sites running at once.
  int live_searches = kDefaultLiveSearches;
  // Called with each line of the access log, from any thread; none: no log.
  std::function<void(const std::string&)> access_log;
};

class TorznabServer {
 public:
  // `engines` (their hosts applied) and `library` (may be null) outlive the
  // server.
  TorznabServer(const EngineCatalogue& engines, ServeOptions options, LibraryWriter* library);
  ~TorznabServer();
  TorznabServer(const TorznabServer&) = delete;
  TorznabServer& operator=(const TorznabServer&) = delete;

  // Binds the address, alone (a second server on it fails), and serves on
  // threads of its own; false when the address cannot be bound.
  bool start();
  // The port listened on (the one chosen for port 0).
  int port() const;
  // Cancels the live searches, answers the requests waiting for them with
  // what they have, and closes the port. Any thread may call it.
  void stop();
  // Blocks until stop() has been called and the server has ended.
  void wait();
  // Searches of the sites started so far.
  int searches_started() const;
  // Connections open now.
  int open_connections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane

#endif  // KORVANE_SERVE_TORZNAB_SERVER_H_
