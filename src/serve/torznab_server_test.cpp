#include "serve/torznab_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <thread>

#include "demo/demo_sites.h"
#include "engine/engine_catalogue.h"
#include "engine/engine_hosts.h"
#include "library/result_library.h"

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

  void start(DemoOptions demo = {}) {
    ASSERT_TRUE(demo_.start(demo));
    engines_ = builtin_engines();
    apply_host_overrides(engines_, demo_.host_overrides(engines_));
    std::unique_ptr<ResultLibrary> library;
    ASSERT_TRUE(ResultLibrary::open(library_path(), &library));
    writer_ = std::make_unique<LibraryWriter>(std::move(library));
    ServeOptions options;
    options.port = 0;
    options.api_key = kKey;
    options.library_path = library_path();
    options.library_max_rows = 100000;
    options.time_budget = std::chrono::seconds(60);
    server_ = std::make_unique<TorznabServer>(engines_, options, writer_.get());
    ASSERT_TRUE(server_->start());
  }

  std::string library_path() const { return (dir_ / "library.sqlite").string(); }

  httplib::Result get(const std::string& target) {
    httplib::Client client("127.0.0.1", server_->port());
    client.set_read_timeout(std::chrono::seconds(60));
    return client.Get(target);
  }

  std::filesystem::path dir_;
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
  EXPECT_NE(page.find("<torznab:response offset=\"4\"/>"), std::string::npos);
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
  demo.latency = std::chrono::milliseconds(300);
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

}  // namespace
}  // namespace korvane
