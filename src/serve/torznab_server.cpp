#include "serve/torznab_server.h"

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "library/result_library.h"
#include "serve/engine_ids.h"
#include "serve/torznab_request.h"
#include "text/size_text.h"
#include "torrent/info_hash.h"
#include "torrent/row_key.h"

namespace korvane {
namespace {

constexpr const char* kXml = "application/xml; charset=utf-8";
constexpr const char* kRss = "application/rss+xml; charset=utf-8";
constexpr std::string_view kServerTitle = "korvane";
constexpr int64_t kNewestRowsOfOneEngine = 10000;
constexpr std::string_view kFeedPath = "/api/v2.0/indexers/all/results/torznab/";
// The channel's description when no live search could start.
constexpr std::string_view kBusyNote =
    "Too many live searches running: these results come from the library only";

// A line of the access log.
std::string access_line(const AnsweredRequest& answered) {
  char took[32];
  std::snprintf(took, sizeof took, "%.1f ms", static_cast<double>(answered.took.count()) / 1000);
  return (answered.method.empty() ? "-" : answered.method) + " " +
         (answered.path.empty() ? "-" : answered.path) + " " + std::to_string(answered.status) +
         " " + took;
}

// What the library holds for the rows of an answer.
struct LibraryRows {
  ResultTable rows;
  std::unordered_map<std::string, int64_t> first_seen;  // by row_key
  std::unordered_map<std::string, SwarmResult> checks;  // by row_key
};

// The item of `row`, whose row_key is `key`: published on the site's date,
// else when the library first saw it, else `now`; its seeders and peers as
// the library's check of it found them.
TorznabItem row_item(const ResultRow& row, const std::string& key, const LibraryRows& library,
                     int64_t now) {
  TorznabItem item;
  item.title = row.name;
  item.info_hash = key.substr(kInfoHashKeyPrefix.size());
  if (const std::optional<double> bytes = size_in_bytes(row.size)) {
    item.size_bytes = static_cast<int64_t>(*bytes);
  }
  item.magnet = row.magnet;
  item.published = now;
  if (const auto first = library.first_seen.find(key); first != library.first_seen.end()) {
    item.published = first->second;
  }
  for (const auto& [name, value] : row.extras) {
    if (name != "date") continue;
    if (const std::optional<int64_t> date = site_date_seconds(value)) item.published = *date;
  }
  if (const auto check = library.checks.find(key); check != library.checks.end()) {
    const SwarmResult& swarm = check->second;
    if (swarm.seeders >= 0) item.seeders = swarm.seeders;
    if (swarm.seeders >= 0 && swarm.leechers >= 0) item.peers = swarm.seeders + swarm.leechers;
  }
  return item;
}

}  // namespace

struct TorznabServer::Impl {
  Impl(const EngineCatalogue& engines, ServeOptions options, LibraryWriter* library)
      : engines(engines),
        options(std::move(options)),
        ids(engine_ids(engines)),
        live(engines, this->options.search_options, web_page_fetcher(this->options.proxy), library,
             this->options.library_max_rows, this->options.live_searches),
        server(this->options.connections, access_logger(this->options.access_log)) {}

  static std::function<void(const AnsweredRequest&)> access_logger(
      const std::function<void(const std::string&)>& log) {
    if (!log) return {};
    return [log](const AnsweredRequest& answered) { log(access_line(answered)); };
  }

  const EngineCatalogue& engines;
  const ServeOptions options;
  const std::vector<std::string> ids;
  LiveSearches live;
  GuardedHttpServer server;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable stopped_changed;
  bool stopped = false;
  int port = 0;

  void answer(const httplib::Request& request, httplib::Response& response,
              const std::string& indexer);
  // A search's answer, in three steps: the live rows of the engines chosen
  // whose sites are set up (none for no words); after them, each torrent
  // once, the library's rows for the same words (the newest ones for no
  // words) that are the engines'; the page of items the request asks for.
  void search(const TorznabRequest& request, const std::vector<size_t>& chosen,
              httplib::Response& response);
  // None when no live search could start.
  std::optional<ResultTable> live_rows(const TorznabRequest& request,
                                       const std::vector<size_t>& chosen);
  LibraryRows add_library_rows(const TorznabRequest& request, const std::vector<size_t>& chosen,
                               ResultTable& rows);
  // The page's items, and in `total` the number of items of the whole list.
  std::vector<TorznabItem> page_items(const TorznabRequest& request,
                                      const std::vector<size_t>& chosen, const ResultTable& rows,
                                      const LibraryRows& library, int& total);
  std::string front_page() const;
  LibraryRows read_library(const std::string& words, int64_t limit,
                           const std::vector<std::string>& more_keys);

  // Connections to the library, each used by one request at a time and kept
  // for the next one: opening the file costs more than a search of it.
  std::mutex libraries_mutex;
  std::vector<std::unique_ptr<ResultLibrary>> libraries;
  std::unique_ptr<ResultLibrary> take_library();
  void give_back(std::unique_ptr<ResultLibrary> library);
};

std::unique_ptr<ResultLibrary> TorznabServer::Impl::take_library() {
  {
    std::lock_guard lock(libraries_mutex);
    if (!libraries.empty()) {
      std::unique_ptr<ResultLibrary> library = std::move(libraries.back());
      libraries.pop_back();
      return library;
    }
  }
  std::unique_ptr<ResultLibrary> library;
  if (!ResultLibrary::open(options.library_path, &library)) return nullptr;
  return library;
}

void TorznabServer::Impl::give_back(std::unique_ptr<ResultLibrary> library) {
  std::lock_guard lock(libraries_mutex);
  libraries.push_back(std::move(library));
}

void TorznabServer::Impl::answer(const httplib::Request& request, httplib::Response& response,
                                 const std::string& indexer) {
  const auto fail = [&response](int http_status, int code, const std::string& description) {
    response.status = http_status;
    response.set_content(torznab_error_xml(code, description), kXml);
  };
  const std::variant<TorznabRequest, TorznabError> read =
      read_torznab_request(request.params, options.api_key, options.limits);
  if (const auto* error = std::get_if<TorznabError>(&read)) {
    return fail(error->code == kTorznabBadApiKey ? 401 : 400, error->code, error->description);
  }
  // The engines the path names: all, or the one of the id.
  std::vector<size_t> chosen;
  for (size_t i = 0; i < engines.size(); ++i) {
    if (indexer == kAllEnginesId || ids[i] == indexer) chosen.push_back(i);
  }
  if (chosen.empty() && indexer != kAllEnginesId) {
    return fail(404, kTorznabBadParameter, "Indexer is not supported: " + indexer);
  }
  const TorznabRequest& torznab = std::get<TorznabRequest>(read);
  switch (torznab.function) {
    case TorznabFunction::kCaps:
      response.set_content(torznab_caps_xml(options.limits, kServerTitle), kXml);
      return;
    case TorznabFunction::kIndexers: {
      std::vector<TorznabIndexer> list;
      for (size_t i : chosen) {
        list.push_back({ids[i], engines[i].label, !is_placeholder_host(engines[i].host)});
      }
      response.set_content(torznab_indexers_xml(list), kXml);
      return;
    }
    case TorznabFunction::kSearch:
      search(torznab, chosen, response);
      return;
  }
}

LibraryRows TorznabServer::Impl::read_library(const std::string& words, int64_t limit,
                                              const std::vector<std::string>& more_keys) {
  LibraryRows found;
  if (options.library_path.empty()) return found;
  std::unique_ptr<ResultLibrary> library = take_library();
  if (!library) return found;
  std::vector<int64_t> first_seen;
  if (!library->search(words, &found.rows, &first_seen, limit)) {
    found.rows.clear();
    return found;
  }
  std::vector<std::string> keys = more_keys;
  for (size_t i = 0; i < found.rows.size(); ++i) {
    const std::string key = row_key(found.rows[i]);
    found.first_seen.emplace(key, first_seen[i]);
    keys.push_back(key);
  }
  (void)library->swarm_checks(keys, &found.checks);
  give_back(std::move(library));
  return found;
}

std::optional<ResultTable> TorznabServer::Impl::live_rows(const TorznabRequest& request,
                                                          const std::vector<size_t>& chosen) {
  std::vector<size_t> ready;
  for (size_t i : chosen) {
    if (!is_placeholder_host(engines[i].host)) ready.push_back(i);
  }
  if (request.query.empty() || ready.empty()) return ResultTable();
  const std::chrono::milliseconds budget =
      request.budget_seconds ? std::chrono::seconds(*request.budget_seconds) : options.time_budget;
  return live.rows(request.query, ready, budget);
}

LibraryRows TorznabServer::Impl::add_library_rows(const TorznabRequest& request,
                                                  const std::vector<size_t>& chosen,
                                                  ResultTable& rows) {
  std::vector<std::string> live_keys;
  for (const ResultRow& row : rows) live_keys.push_back(row_key(row));
  // Of all the engines' rows, the page needs no more than its end and the
  // live rows it may repeat; one engine's are picked from all of them.
  const bool every_engine = chosen.size() == engines.size();
  const int64_t wanted =
      static_cast<int64_t>(request.offset) + request.limit + static_cast<int64_t>(rows.size());
  // For no words, one engine's newest rows are looked for among the
  // library's newest kNewestRowsOfOneEngine.
  const int64_t limit = every_engine            ? wanted
                        : request.query.empty() ? std::max(wanted, kNewestRowsOfOneEngine)
                                                : -1;
  LibraryRows library = read_library(request.query, limit, live_keys);
  std::unordered_set<std::string> labels;
  for (size_t i : chosen) labels.insert(engines[i].label);
  for (ResultRow& row : library.rows) {
    // A row of one engine's path is that engine's.
    const bool ours = every_engine ||
                      std::any_of(row.sources.begin(), row.sources.end(),
                                  [&labels](const std::string& s) { return labels.count(s) > 0; });
    if (ours) rows.push_back(std::move(row));
  }
  return library;
}

std::vector<TorznabItem> TorznabServer::Impl::page_items(const TorznabRequest& request,
                                                         const std::vector<size_t>& chosen,
                                                         const ResultTable& rows,
                                                         const LibraryRows& library, int& total) {
  std::unordered_map<std::string, std::string> label_ids;
  for (size_t i = 0; i < engines.size(); ++i) label_ids.emplace(engines[i].label, ids[i]);
  const int64_t now = std::time(nullptr);
  std::unordered_set<std::string> seen;
  std::vector<TorznabItem> items;
  total = 0;
  for (const ResultRow& row : rows) {
    const std::string key = row_key(row);
    // A row without an info-hash has no guid; a torrent is listed once.
    if (key.empty() || !seen.insert(key).second) continue;
    if (total++ < request.offset || static_cast<int>(items.size()) >= request.limit) continue;
    TorznabItem item = row_item(row, key, library, now);
    item.indexer_title = !row.sources.empty() ? row.sources.front()
                         : chosen.size() == 1 ? engines[chosen.front()].label
                                              : std::string();
    if (const auto id = label_ids.find(item.indexer_title); id != label_ids.end()) {
      item.indexer_id = id->second;
    }
    items.push_back(std::move(item));
  }
  return items;
}

void TorznabServer::Impl::search(const TorznabRequest& request, const std::vector<size_t>& chosen,
                                 httplib::Response& response) {
  std::optional<ResultTable> live = live_rows(request, chosen);
  ResultTable rows = live ? std::move(*live) : ResultTable();
  const LibraryRows library = add_library_rows(request, chosen, rows);
  int total = 0;
  const std::vector<TorznabItem> items = page_items(request, chosen, rows, library, total);
  response.set_content(torznab_results_xml(kServerTitle, items, request.offset, total,
                                           live ? std::string_view() : kBusyNote),
                       kRss);
}

std::string TorznabServer::Impl::front_page() const {
  const std::string host = options.address.find(':') != std::string::npos
                               ? "[" + options.address + "]"
                               : options.address;
  return "korvane 的 Torznab 服务\n\n订阅地址（Torznab feed）：http://" + host + ":" +
         std::to_string(port) + std::string(kFeedPath) +
         "\nAPI 密钥：korvane-search --serve --show-api-key\n";
}

TorznabServer::TorznabServer(const EngineCatalogue& engines, ServeOptions options,
                             LibraryWriter* library)
    : impl_(std::make_unique<Impl>(engines, std::move(options), library)) {
  Impl* impl = impl_.get();
  // An answer goes out in more than one write: without TCP_NODELAY a
  // keep-alive client's delayed acknowledgement holds the rest back.
  impl->server.set_tcp_nodelay(true);
  impl->server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        response.status = 500;
        response.set_content(torznab_error_xml(kTorznabUnknownError, "Internal error"), kXml);
      });
  impl->server.Get("/", [impl](const httplib::Request&, httplib::Response& response) {
    response.set_content(impl->front_page(), "text/plain; charset=utf-8");
  });
  impl->server.Get(R"(/api/v2\.0/indexers/([^/]+)/results/torznab(?:/api)?/?)",
                   [impl](const httplib::Request& request, httplib::Response& response) {
                     impl->answer(request, response, request.matches[1]);
                   });
  impl->server.Get("/api", [impl](const httplib::Request& request, httplib::Response& response) {
    impl->answer(request, response, std::string(kAllEnginesId));
  });
}

TorznabServer::~TorznabServer() {
  stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

bool TorznabServer::start() {
  Impl& impl = *impl_;
  if (impl.options.port == 0) {
    impl.port = impl.server.bind_to_any_port(impl.options.address);
    if (impl.port <= 0) return false;
  } else if (impl.server.bind_to_port(impl.options.address, impl.options.port)) {
    impl.port = impl.options.port;
  } else {
    return false;
  }
  impl.thread = std::thread([&impl] {
    impl.server.listen_after_bind();
    std::lock_guard lock(impl.mutex);
    impl.stopped = true;
    impl.stopped_changed.notify_all();
  });
  return true;
}

int TorznabServer::port() const { return impl_->port; }

void TorznabServer::stop() {
  impl_->live.cancel_all();
  impl_->server.stop_serving();
}

void TorznabServer::wait() {
  std::unique_lock lock(impl_->mutex);
  impl_->stopped_changed.wait(lock, [this] { return impl_->stopped; });
}

int TorznabServer::searches_started() const { return impl_->live.started(); }

int TorznabServer::open_connections() const { return impl_->server.open_connections(); }

}  // namespace korvane
