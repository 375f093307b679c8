#include "serve/torznab_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>

#include "demo/demo_sites.h"
#include "engine/engine_catalogue.h"
#include "engine/engine_hosts.h"
#include "library/result_library.h"
#include "testing/loopback_port.h"
#include "testing/wait_for.h"

namespace korvane {
namespace {

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// Every match of group 1 of `pattern` in `text`.
std::vector<std::string> all_of(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it) {
    found.push_back((*it)[1]);
  }
  return found;
}

DemoOptions with_hits(std::array<int, kDemoEngineCount> hits) {
  DemoOptions options;
  options.hits = hits;
  return options;
}

std::vector<std::string> guids(const std::string& xml) {
  return all_of(xml, "<guid isPermaLink=\"false\">([0-9a-f]{40})</guid>");
}

// A TCP connection to 127.0.0.1 that sends and reads bytes as they are.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    const sockaddr_in address = testing::loopback_address(port);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  // False once the server has closed the connection (or 5 s passed).
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, 5000) <= 0) return false;
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EAGAIN) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // What arrives until the server closes, `enough` says it is enough, or
  // `limit` passes.
  std::string read(const std::function<bool(const std::string&)>& enough,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!enough(got)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[65536];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

 private:
  const int fd_;
  bool connected_ = false;
};

// The peak resident set of this process since the last reset, in bytes.
int64_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) * 1024;
  }
  return -1;
}
void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

int thread_count() {
  int threads = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ++threads;
  }
  return threads;
}

// The server over the demo sites and a library of its own.
class TorznabServerTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_dir(); }
  void TearDown() override {
    server_.reset();
    writer_.reset();
    std::filesystem::remove_all(dir_);
  }

  static std::filesystem::path make_dir() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("korvane_torznab_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
  }

  // `adjust` changes the server's options before it starts; with
  // `sites` false the engines' sites are not set up.
  void start(DemoOptions demo = {}, const std::function<void(ServeOptions&)>& adjust = {},
             bool sites = true) {
    ASSERT_TRUE(demo_.start(demo));
    engines_ = builtin_engines();
    if (sites) apply_host_overrides(engines_, demo_.host_overrides(engines_));
    std::unique_ptr<ResultLibrary> library;
    ASSERT_TRUE(ResultLibrary::open(library_path(), &library));
    writer_ = std::make_unique<LibraryWriter>(std::move(library));
    ServeOptions options;
    options.port = 0;
    options.api_key = kKey;
    options.library_path = library_path();
    options.library_max_rows = 100000;
    options.time_budget = std::chrono::seconds(60);
    options.access_log = [this](const std::string& line) {
      std::lock_guard lock(log_mutex_);
      log_.push_back(line);
    };
    if (adjust) adjust(options);
    server_ = std::make_unique<TorznabServer>(engines_, options, writer_.get());
    ASSERT_TRUE(server_->start());
  }

  std::string library_path() const { return (dir_ / "library.sqlite").string(); }

  httplib::Result get(const std::string& target) {
    httplib::Client client("127.0.0.1", server_->port());
    client.set_read_timeout(std::chrono::seconds(60));
    return client.Get(target);
  }

  std::vector<std::string> log() {
    std::lock_guard lock(log_mutex_);
    return log_;
  }

  std::filesystem::path dir_;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
  DemoSites demo_;
  EngineCatalogue engines_;
  std::unique_ptr<LibraryWriter> writer_;
  std::unique_ptr<TorznabServer> server_;
};

TEST_F(TorznabServerTest, AnswersEachRequestOrItsError) {
  start();
  const std::string key = std::string("apikey=") + kKey;
  const std::string all = "/api/v2.0/indexers/all/results/torznab/api?";
  const struct {
    std::string target;
    int status;
    std::string expected;  // a text the answer holds
  } cases[] = {
      {all + "t=caps&" + key, 200, "<searching>"},
      {"/api?t=caps&" + key, 200, "<limits default=\"100\" max=\"1000\"/>"},
      {"/api/v2.0/indexers/all/results/torznab/?t=caps&" + key, 200, "<caps>"},
      {all + "t=indexers&configured=true&" + key, 200,
       "<indexer id=\"engine3\" configured=\"true\">\n    <title>引擎3</title>"},
      {all + "t=search&q=ubuntu&" + key, 200, "<torznab:attr name=\"infohash\""},
      {all + "q=ubuntu&" + key, 200, "<item>"},
      {all + "t=tvsearch&q=ubuntu&" + key, 200, "<item>"},
      {"/api/v2.0/indexers/engine2/results/torznab/api?q=ubuntu&" + key, 200,
       "<jackettindexer id=\"engine2\">"},
      {all + "t=caps", 401, "<error code=\"100\""},
      {all + "t=caps&apikey=00000000000000000000000000000000", 401, "<error code=\"100\""},
      {all + "t=music&" + key, 400, "<error code=\"202\""},
      {all + "t=search&" + key, 400, "<error code=\"200\""},
      {all + "q=x&limit=-3&" + key, 400, "<error code=\"201\""},
      {"/api/v2.0/indexers/nosuch/results/torznab/api?t=caps&" + key, 404, "<error code=\"201\""},
      {"/api/v2.0/indexers/x/y/results/torznab/api?t=caps&" + key, 404, ""},
  };
  for (const auto& c : cases) {
    const httplib::Result answer = get(c.target);
    ASSERT_TRUE(answer) << c.target;
    EXPECT_EQ(answer->status, c.status) << c.target;
    EXPECT_NE(answer->body.find(c.expected), std::string::npos) << c.target << "\n" << answer->body;
  }
}

TEST_F(TorznabServerTest, OneEnginesSearchListsOnlyItsRowsAndAllMergesEveryEngine) {
  start(with_hits({5, 3, 0, 0}));
  const std::string key = std::string("&apikey=") + kKey;
  const std::string one = get("/api/v2.0/indexers/engine2/results/torznab/api?q=dune" + key)->body;
  EXPECT_EQ(guids(one).size(), 3u);
  EXPECT_EQ(all_of(one, "<jackettindexer id=\"([^\"]*)\"").size(), 3u);
  for (const std::string& id : all_of(one, "<jackettindexer id=\"([^\"]*)\"")) {
    EXPECT_EQ(id, "engine2");
  }
  const std::string all = get("/api?q=dune" + key)->body;
  const std::vector<std::string> ids = guids(all);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());  // each once
  EXPECT_GE(ids.size(), 5u);
}

TEST_F(TorznabServerTest, OffsetAndLimitPageThroughTheSameList) {
  start(with_hits({12, 0, 0, 0}));
  const std::string key = std::string("&apikey=") + kKey;
  const std::vector<std::string> whole = guids(get("/api?q=film" + key)->body);
  ASSERT_EQ(whole.size(), 12u);
  const std::string page = get("/api?q=film&offset=4&limit=3" + key)->body;
  EXPECT_EQ(guids(page), std::vector<std::string>(whole.begin() + 4, whole.begin() + 7));
  EXPECT_NE(page.find("<torznab:response offset=\"4\" total=\"12\"/>"), std::string::npos);
  EXPECT_TRUE(guids(get("/api?q=film&offset=12" + key)->body).empty());
  EXPECT_TRUE(guids(get("/api?q=film&limit=0" + key)->body).empty());
  // The pages came from one search of the sites.
  EXPECT_EQ(server_->searches_started(), 1);
  EXPECT_EQ(demo_.fetch_count(1, "film", 1), 1);
}

TEST_F(TorznabServerTest, AnEmptyQueryListsTheLibrarysNewestRowsWithWhenTheyWereFirstSeen) {
  {
    std::unique_ptr<ResultLibrary> library;
    ASSERT_TRUE(ResultLibrary::open(library_path(), &library));
    ResultTable old_rows{{"Old One", "1 GB", "magnet:?xt=urn:btih:" + std::string(40, '1')}};
    ResultTable new_rows{{"New One", "2 MB", "magnet:?xt=urn:btih:" + std::string(40, '2')},
                         {"No Hash", "2 MB", "magnet:?xt=urn:btih:xyz"}};
    ASSERT_TRUE(library->add_rows("old", "引擎1", old_rows, 1212491130));
    ASSERT_TRUE(library->add_rows("new", "引擎4", new_rows, 1212491200));
    SwarmResult check;
    check.hash = std::string(40, '2');
    check.seeders = 4;
    check.leechers = 6;
    check.checked_at = 1212491300;
    check.verdict = SwarmVerdict::kSeeded;
    ASSERT_TRUE(library->add_swarm_check(check));
  }
  start();
  const std::string xml = get(std::string("/api?t=search&q=&apikey=") + kKey)->body;
  EXPECT_EQ(guids(xml), (std::vector<std::string>{std::string(40, '2'), std::string(40, '1')}));
  EXPECT_NE(xml.find("<pubDate>Tue, 03 Jun 2008 11:05:30 +0000</pubDate>"), std::string::npos);
  EXPECT_NE(xml.find("<size>2097152</size>"), std::string::npos);
  EXPECT_NE(xml.find("<jackettindexer id=\"engine4\">引擎4</jackettindexer>"), std::string::npos);
  // Seeders and peers of the checked torrent only.
  EXPECT_EQ(all_of(xml, "name=\"seeders\" value=\"(\\d+)\""), std::vector<std::string>{"4"});
  EXPECT_EQ(all_of(xml, "name=\"peers\" value=\"(\\d+)\""), std::vector<std::string>{"10"});
  EXPECT_EQ(demo_.request_log().size(), 0u);  // no live search for no words
}

TEST_F(TorznabServerTest, TheLibrarysRowsForTheWordsFollowTheLiveOnesEachTorrentOnce) {
  const std::string kept_a(40, 'a'), kept_b(40, 'b');
  {
    std::unique_ptr<ResultLibrary> library;
    ASSERT_TRUE(ResultLibrary::open(library_path(), &library));
    ResultTable rows{{"dune kept a", "1 GB", "magnet:?xt=urn:btih:" + kept_a},
                     {"dune kept b", "1 GB", "magnet:?xt=urn:btih:" + kept_b},
                     {"other words", "1 GB", "magnet:?xt=urn:btih:" + std::string(40, 'c')}};
    ASSERT_TRUE(library->add_rows("dune", "引擎1", rows, 1000));
  }
  start(with_hits({3, 0, 0, 0}));
  const std::string key = std::string("&apikey=") + kKey;
  const std::vector<std::string> all = guids(get("/api?q=dune" + key)->body);
  ASSERT_EQ(all.size(), 5u);
  // The live rows are now in the library too, and still listed once.
  EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()),
            (std::vector<std::string>{kept_a, kept_b}));
  EXPECT_EQ(guids(get("/api?q=dune&offset=3&limit=1" + key)->body),
            std::vector<std::string>{kept_a});
  // Another engine's path leaves engine 1's rows out.
  EXPECT_TRUE(
      guids(get("/api/v2.0/indexers/engine2/results/torznab/api?q=dune" + key)->body).empty());
}

TEST_F(TorznabServerTest, TwoRequestsForTheSameKeywordAtOnceShareOneSearch) {
  DemoOptions demo;
  demo.hits = {30, 0, 0, 0};
  demo.latency = std::chrono::milliseconds(300);
  start(demo);
  const std::string target = std::string("/api?q=shared&apikey=") + kKey;
  std::string first, second;
  std::thread other([&] { first = get(target)->body; });
  second = get(target)->body;
  other.join();
  EXPECT_FALSE(guids(first).empty());
  EXPECT_EQ(guids(first), guids(second));
  EXPECT_EQ(demo_.fetch_count(1, "shared", 1), 1);
}

TEST_F(TorznabServerTest, ABudgetAnswersWhatCameAndTheSearchGoesOnForTheLibrary) {
  DemoOptions demo;
  demo.hits = {30, 0, 0, 0};
  // Longer than the least budget, which budget=0 gets.
  demo.latency = std::chrono::milliseconds(1500);
  start(demo);
  const std::string hurried = get(std::string("/api?q=budget&budget=0&apikey=") + kKey)->body;

  // The next request joins the search still running and waits for its end.
  const std::string patient = get(std::string("/api?q=budget&apikey=") + kKey)->body;
  EXPECT_LT(guids(hurried).size(), guids(patient).size());
  EXPECT_EQ(server_->searches_started(), 1);
  writer_->flush();
  std::unique_ptr<ResultLibrary> library;
  ASSERT_TRUE(ResultLibrary::open(library_path(), &library));
  ResultTable kept;
  ASSERT_TRUE(library->search("budget", &kept));
  EXPECT_EQ(kept.size(), guids(patient).size());
}

TEST_F(TorznabServerTest, OthersAreAnsweredWhileARequestWaitsAndAStopAnswersIt) {
  DemoOptions demo;
  demo.stall_pages = {1};
  start(demo);
  std::atomic<int> status{0};  // the waiting request's HTTP status, once answered
  std::thread waiting([&] {
    const auto answer = get(std::string("/api?q=held&apikey=") + kKey);
    if (answer) status = answer->status;
  });
  while (demo_.stalled_requests() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Other requests are answered meanwhile.
  const auto caps = get(std::string("/api?t=caps&apikey=") + kKey);
  ASSERT_TRUE(caps);
  EXPECT_EQ(caps->status, 200);
  const auto other = get(std::string("/api?q=other&budget=0&apikey=") + kKey);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
  EXPECT_EQ(status, 0);  // the first still waits
  server_->stop();
  server_->wait();
  waiting.join();
  EXPECT_EQ(status, 200);
}

// A request of any other method than GET or HEAD, or with a body, is
// refused before its body is read: a 100 MiB body leaves the server's
// memory as it was.
TEST_F(TorznabServerTest, ARequestWithABodyIsRefusedBeforeTheBodyIsRead) {
  start();
  const std::string chunk(1 << 20, 'x');
  const std::string sized_chunk = "100000\r\n" + chunk + "\r\n";
  const struct {
    std::string head;
    const std::string* piece;  // sent 100 times after the head
    int status;
  } cases[] = {
      {"POST /api HTTP/1.1\r\nHost: a\r\nContent-Length: 104857600\r\n\r\n", &chunk, 405},
      {"POST /api?t=caps HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n", &sized_chunk,
       405},
      {"PUT /api HTTP/1.1\r\nHost: a\r\nContent-Length: 104857600\r\n\r\n", &chunk, 405},
      {"GET /api?t=caps HTTP/1.1\r\nHost: a\r\nContent-Length: 104857600\r\n\r\n", &chunk, 413},
  };
  for (const auto& c : cases) {
    reset_peak_resident();
    const int64_t before = peak_resident_bytes();
    RawConnection connection(server_->port());
    ASSERT_TRUE(connection.connected());
    std::thread sender([&] {
      if (!connection.send(c.head)) return;
      for (int i = 0; i < 100 && connection.send(*c.piece); ++i) {
      }
    });
    const std::string answer =
        connection.read([](const std::string& got) { return got.find("\r\n\r\n") != got.npos; },
                        std::chrono::seconds(60));
    sender.join();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + std::to_string(c.status))) << c.head << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.head << answer;
    EXPECT_LT(peak_resident_bytes() - before, 16 << 20) << c.head;
  }
  // Each is in the log; no query is.
  const std::vector<std::string> lines = log();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("POST /api 405 "); }),
            2);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("GET /api 413 "); }),
            1);
}

// Clients trickling their headers, and idle connections, take no worker:
// another client is answered at once.
TEST_F(TorznabServerTest, SlowAndIdleClientsLeaveTheServerToOthers) {
  start({}, [](ServeOptions& options) { options.connections.workers = 4; });
  std::vector<std::unique_ptr<RawConnection>> idle, trickling;
  for (int i = 0; i < 500; ++i) idle.push_back(std::make_unique<RawConnection>(server_->port()));
  for (int i = 0; i < 32; ++i) {
    trickling.push_back(std::make_unique<RawConnection>(server_->port()));
  }
  const std::string slow_head =
      "GET /api?t=caps HTTP/1.1\r\nHost: a\r\nX-Slow: " + std::string(200, 'z');
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    for (size_t byte = 0; !done && byte < slow_head.size(); ++byte) {
      for (auto& c : trickling) (void)c->send(slow_head.substr(byte, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const bool all_open = testing::wait_for([&] { return server_->open_connections() >= 500; });
  if (!all_open) {
    done = true;
    trickle.join();
    FAIL() << server_->open_connections() << " connections open";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a few bytes trickled
  httplib::Client client("127.0.0.1", server_->port());
  client.set_connection_timeout(std::chrono::seconds(2));
  client.set_read_timeout(std::chrono::seconds(2));
  const auto caps = client.Get(std::string("/api?t=caps&apikey=") + kKey);
  done = true;
  trickle.join();
  ASSERT_TRUE(caps);
  EXPECT_EQ(caps->status, 200);
}

// Requests sent back to back on one connection are each answered, in order.
TEST_F(TorznabServerTest, PipelinedRequestsAreAnsweredEachInOrder) {
  start();
  RawConnection connection(server_->port());
  const std::string key = std::string("apikey=") + kKey;
  ASSERT_TRUE(connection.send("GET /api?t=caps&" + key + " HTTP/1.1\r\nHost: a\r\n\r\n" +
                              "GET /api?t=indexers&" + key + " HTTP/1.1\r\nHost: a\r\n\r\n" +
                              "GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"));
  const std::string answers = connection.read([](const std::string&) { return false; });
  const std::vector<std::string> statuses = all_of(answers, "HTTP/1\\.1 (\\d+) ");
  EXPECT_EQ(statuses, (std::vector<std::string>{"200", "200", "200"})) << answers;
  const size_t caps = answers.find("<caps>");
  const size_t indexers = answers.find("<indexers>");
  const size_t page = answers.find("--show-api-key");
  ASSERT_NE(page, std::string::npos) << answers;
  EXPECT_LT(caps, indexers);
  EXPECT_LT(indexers, page);
  EXPECT_NE(answers.find("/api/v2.0/indexers/all/results/torznab/"), std::string::npos);
}

// Requests for new words start no more searches than the bound; the others
// are answered from the library and say so.
TEST_F(TorznabServerTest, ManyNewWordsStartNoMoreSearchesThanTheBound) {
  DemoOptions demo;
  demo.stall_pages = {1};  // every search runs until the server stops
  start(demo, [](ServeOptions& options) {
    options.live_searches = 2;
    options.connections.workers = 64;
  });
  constexpr int kClients = 60, kRequests = 300;
  std::atomic<int> next{0}, answered{0}, busy{0};
  std::atomic<bool> begin{false};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] {
      while (!begin) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      httplib::Client client("127.0.0.1", server_->port());
      client.set_read_timeout(std::chrono::seconds(60));
      for (int i; (i = next++) < kRequests;) {
        const auto answer =
            client.Get("/api?q=word" + std::to_string(i) + "&budget=0&apikey=" + kKey);
        if (!answer || answer->status != 200) continue;
        ++answered;
        if (answer->body.find("Too many live searches") != std::string::npos) ++busy;
      }
    });
  }
  const int before = thread_count();
  std::atomic<int> most{before};
  std::atomic<bool> done{false};
  std::thread watch([&] {
    while (!done) {
      most = std::max(most.load(), thread_count());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  begin = true;
  for (auto& client : clients) client.join();
  done = true;
  watch.join();
  EXPECT_EQ(answered, kRequests);
  EXPECT_EQ(server_->searches_started(), 2);
  EXPECT_EQ(busy, kRequests - 2);
  // Two searches' threads, whatever the number of requests.
  EXPECT_LT(most - before, 100) << before << " → " << most;
}

// A second server on the same address does not start.
TEST_F(TorznabServerTest, ASecondServerOnTheSamePortFailsToStart) {
  start();
  ServeOptions options;
  options.port = server_->port();
  options.api_key = kKey;
  TorznabServer second(engines_, options, nullptr);
  EXPECT_FALSE(second.start());
  EXPECT_EQ(get(std::string("/api?t=caps&apikey=") + kKey)->status, 200);
}

// An engine whose site is not set up is listed as not configured.
TEST_F(TorznabServerTest, EnginesWithoutTheirSiteAreNotConfigured) {
  start({}, {}, false);
  const std::string xml = get(std::string("/api?t=indexers&apikey=") + kKey)->body;
  EXPECT_EQ(all_of(xml, "configured=\"(\\w+)\""),
            (std::vector<std::string>{"false", "false", "false", "false"}))
      << xml;
}

}  // namespace
}  // namespace korvane
