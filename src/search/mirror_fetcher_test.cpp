// A search over an engine's host and its mirrors, against real loopback
// servers: which failures of the first host send the search to the next
// one, that the host that answered serves every page and is named in the
// health, what a search that reaches no host says, and that the next search
// starts with the host that answered the one before it.
#include "search/mirror_fetcher.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "engine/engine_catalogue.h"
#include "engine/host_memory.h"
#include "testing/local_http_server.h"
#include "testing/quiet_observer.h"
#include "testing/raw_http_server.h"
#include "testing/temp_folder.h"

namespace korvane {
namespace {

using test_servers::LocalHttpServer;
using test_servers::RawHttpServer;

std::string engine1_page() {
  std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/engines/samples/engine1_page.html",
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A site of engine 1's layout (25 hits: three pages) that counts its requests.
class Engine1Site {
 public:
  Engine1Site()
      : server_([this](httplib::Server& server) {
          server.Get(R"(/list/.*)", [this](const httplib::Request&, httplib::Response& res) {
            ++requests_;
            res.set_content(engine1_page(), "text/html; charset=gbk");
          });
        }) {}
  std::string host() const { return server_.host(); }
  int requests() const { return requests_.load(); }

 private:
  std::atomic<int> requests_{0};
  LocalHttpServer server_;
};

using Quiet = test_servers::QuietObserver;

std::string closed_host() { return "127.0.0.1:" + std::to_string(test_servers::closed_port()); }

SearchEngine engine_on(std::string host, std::vector<std::string> mirrors) {
  SearchEngine engine = builtin_engines()[0];
  engine.host = std::move(host);
  engine.mirrors = std::move(mirrors);
  return engine;
}

struct Searched {
  EngineHealth health;
  std::string answered;
  size_t rows = 0;
};

Searched search(const SearchEngine& engine) {
  Quiet quiet;
  SearchOptions options;
  options.probe_timeout_seconds = 1;
  SearchRun run(engine, "ubuntu", quiet, options);
  run.start();
  run.wait();
  return {run.health(), run.answered_host(), run.rows().size()};
}

TEST(MirrorHosts, AFirstHostThatGivesNoAnswerGivesWayToTheNext) {
  RawHttpServer silent(RawHttpServer::stall_after(""));
  RawHttpServer hangs_up(RawHttpServer::respond_with(""));
  RawHttpServer refuses_service(RawHttpServer::respond_with(
      "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
  struct {
    const char* name;
    std::string first_host;
    bool mirror_used;
  } cases[] = {
      {"refused", closed_host(), true},
      {"no answer in time", "127.0.0.1:" + std::to_string(silent.port()), true},
      {"closed without an answer", "127.0.0.1:" + std::to_string(hangs_up.port()), true},
      // An HTTP error is an answer: the site is there.
      {"an error answer", "127.0.0.1:" + std::to_string(refuses_service.port()), false},
  };
  for (const auto& c : cases) {
    Engine1Site mirror;
    const Searched searched = search(engine_on(c.first_host, {closed_host(), mirror.host()}));
    if (c.mirror_used) {
      EXPECT_EQ(searched.health.verdict, EngineVerdict::kWorks) << c.name;
      EXPECT_EQ(searched.rows, 3u) << c.name;
      // The probe and pages 2 and 3, each once, all from the mirror.
      EXPECT_EQ(mirror.requests(), 3) << c.name;
      EXPECT_EQ(searched.answered, mirror.host()) << c.name;
      EXPECT_EQ(searched.health.via_host, mirror.host()) << c.name;
    } else {
      EXPECT_EQ(searched.health.verdict, EngineVerdict::kUnreachable) << c.name;
      EXPECT_EQ(mirror.requests(), 0) << c.name;
      EXPECT_EQ(searched.answered, c.first_host) << c.name;
      EXPECT_EQ(searched.health.via_host, "") << c.name;
    }
  }
}

TEST(MirrorHosts, TheHealthNamesTheMirrorThatAnswered) {
  Engine1Site mirror;
  const Searched searched = search(engine_on(closed_host(), {mirror.host()}));
  const std::string via = "经由 " + mirror.host();
  EXPECT_EQ(health_summary(searched.health), "引擎1 3/3页，" + via);
  EXPECT_NE(health_table({searched.health}).find("可用，" + via), std::string::npos)
      << health_table({searched.health});

  // The first host answering names no host.
  const Searched direct = search(engine_on(mirror.host(), {closed_host()}));
  EXPECT_EQ(direct.answered, mirror.host());
  EXPECT_EQ(health_summary(direct.health), "引擎1 3/3页");
}

TEST(MirrorHosts, ASearchThatReachesNoHostSaysWhy) {
  const std::string port = std::to_string(test_servers::closed_port());
  const Searched searched = search(engine_on("127.0.0.1:" + port, {"localhost:" + port}));
  EXPECT_EQ(searched.health.verdict, EngineVerdict::kUnreachable);
  EXPECT_EQ(searched.answered, "");
  EXPECT_EQ(searched.health.via_host, "");
  const std::string summary = health_summary(searched.health);
  // Each host tried is named, with its port.
  EXPECT_TRUE(summary.starts_with("引擎1 无法连接（连接被拒绝")) << summary;
  EXPECT_NE(summary.find("：127.0.0.1:" + port + "；localhost:" + port + " 也无法连接）"),
            std::string::npos)
      << summary;
}

TEST(MirrorHosts, AddressesOfTheFirstHostAreRewritten) {
  const MirrorHosts hosts(engine_on("a.example.org", {"b.example.org:8080", "A.example.org"}));
  EXPECT_EQ(hosts.hosts(), (std::vector<std::string>{"a.example.org", "b.example.org:8080"}));
  struct {
    const char* url;
    const char* expected;
  } cases[] = {
      {"http://a.example.org/list/x-1.html", "http://b.example.org:8080/list/x-1.html"},
      // Rewritten by the URL parser, which writes the empty path as "/".
      {"https://A.Example.org?q=1", "https://b.example.org:8080/?q=1"},
      {"http://a.example.org", "http://b.example.org:8080/"},
      // Another host, or the same name on another port, is left alone.
      {"http://c.example.org/a.example.org", "http://c.example.org/a.example.org"},
      {"http://a.example.org:81/x", "http://a.example.org:81/x"},
      {"/relative/a.example.org", "/relative/a.example.org"},
  };
  for (const auto& c : cases) EXPECT_EQ(hosts.address_for(c.url, 1), c.expected) << c.url;
  EXPECT_EQ(hosts.address_for("http://a.example.org/x", 0), "http://a.example.org/x");
}

// The first search finds the first host silent and the mirror answering;
// the next search, with the memory read anew, goes to the mirror at once.
TEST(HostMemory, TheNextSearchStartsWithTheRememberedHost) {
  testing::TempFolder folder;
  const std::string path = (folder.path() / "hosts.json").string();
  test_servers::RawHttpServer hangs_up(test_servers::RawHttpServer::respond_with(""));
  std::atomic<int> mirror_requests{0};
  test_servers::LocalHttpServer mirror([&](httplib::Server& server) {
    server.Get(R"(/list/.*)", [&](const httplib::Request&, httplib::Response& res) {
      ++mirror_requests;
      std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/engines/samples/engine1_page.html",
                       std::ios::binary);
      res.set_content(std::string(std::istreambuf_iterator<char>(in), {}),
                      "text/html; charset=gbk");
    });
  });
  SearchEngine engine = builtin_engines()[0];
  engine.host = "127.0.0.1:" + std::to_string(hangs_up.port());
  engine.mirrors = {mirror.host()};

  for (int search = 1; search <= 2; ++search) {
    HostMemory memory(path);
    test_servers::QuietObserver quiet;
    SearchRun run(memory.ordered(engine), "ubuntu", quiet);
    run.start();
    run.wait();
    EXPECT_EQ(run.health().verdict, EngineVerdict::kWorks) << search;
    ASSERT_TRUE(memory.note_answer(run.engine(), run.answered_host()));
    EXPECT_EQ(hangs_up.connections_accepted(), 1) << search;
    EXPECT_EQ(mirror_requests.load(), 3 * search) << search;
    // The mirror was the first host tried the second time.
    EXPECT_EQ(run.health().via_host, search == 1 ? mirror.host() : "") << search;
    RememberedHosts hosts;
    ASSERT_TRUE(read_remembered_hosts(path, hosts));
    EXPECT_EQ(hosts, (RememberedHosts{{"引擎1", mirror.host()}})) << search;
  }
}

}  // namespace
}  // namespace korvane
