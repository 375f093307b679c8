#include "swarm/swarm_checker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "swarm/swarm_test_support.h"
#include "testing/wait_for.h"
#include "torrent/info_hash.h"
#include "torrent/result_row.h"

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;
using ::testing::ElementsAreArray;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A hash that no one seeds.
constexpr const char* kNobodysHash = "0123456789abcdef0123456789abcdef01234567";

// Two torrents seeded on loopback, their hashes tracked by opentracker; one
// swarm for every test of the suite, since libtorrent keeps a UDP tracker's
// connection id by its address for a minute, and a second opentracker on
// 127.0.0.1 would refuse the first one's.
class LoopbackSwarm : public ::testing::Test {
 protected:
  struct Swarm {
    testing::TempFolder folder{"korvane-swarm"};
    testing::MadeTorrent film = testing::make_torrent(
        folder.path(), "电影 1080p",
        {{"电影.mkv", 300000}, {"字幕/中文.srt", 2000}, {"说明.txt", 100}}, 1);
    testing::MadeTorrent album =
        testing::make_torrent(folder.path(), "专辑", {{"01.flac", 50000}}, 2);
    testing::LoopbackTracker tracker{{film.hash, album.hash, kNobodysHash}};
    testing::LoopbackPeer seeder;
  };

  static void SetUpTestSuite() {
    swarm_ = new Swarm;
    swarm_->seeder.seed(swarm_->film, {swarm_->tracker.announce_url()});
    swarm_->seeder.seed(swarm_->album, {swarm_->tracker.announce_url()});
    ASSERT_TRUE(swarm_->seeder.wait_until_seeding());
  }
  static void TearDownTestSuite() {
    delete swarm_;
    swarm_ = nullptr;
  }

  static Swarm* swarm_;
  const testing::MadeTorrent& film_ = swarm_->film;
  const testing::MadeTorrent& album_ = swarm_->album;
  const testing::LoopbackTracker& tracker_ = swarm_->tracker;
  // The seeder as a magnet's peer (x.pe=).
  std::string seeder_peer() const { return "127.0.0.1:" + std::to_string(swarm_->seeder.port()); }
};

LoopbackSwarm::Swarm* LoopbackSwarm::swarm_ = nullptr;

TEST_F(LoopbackSwarm, TheTrackersPeerGivesTheMetadataAndTheScrapeOneSeeder) {
  const std::vector<SwarmResult> results = check_swarms(
      testing::loopback_swarm_settings(20),
      {{film_.magnet({tracker_.udp_url()}), "1 GB"}, {album_.magnet({tracker_.udp_url()}), ""}});
  ASSERT_EQ(results.size(), 2u);
  const SwarmResult& film = results[0];
  EXPECT_EQ(film.verdict, SwarmVerdict::kSeeded) << swarm_verdict_line(film);
  EXPECT_EQ(film.hash, film_.hash);
  EXPECT_EQ(film.magnet, film_.magnet({tracker_.udp_url()}));
  EXPECT_EQ(film.name, "电影 1080p");
  EXPECT_EQ(film.size_bytes, 302100);
  EXPECT_EQ(film.piece_bytes, 16 * 1024);
  EXPECT_FALSE(film.is_private);
  EXPECT_THAT(film.files, ElementsAreArray(film_.files));
  EXPECT_EQ(film.files.size(), 3u);
  EXPECT_EQ(film.seeders, 1);
  EXPECT_EQ(film.leechers, 0);  // the checker's own announce is not counted
  EXPECT_GT(film.checked_at, 0);
  // The site said 1 GB.
  ASSERT_EQ(film.warnings.size(), 1u);
  EXPECT_EQ(film.warnings[0].kind, SwarmWarningKind::kSizeMismatch);

  const SwarmResult& album = results[1];
  EXPECT_EQ(album.verdict, SwarmVerdict::kSeeded) << swarm_verdict_line(album);
  EXPECT_EQ(album.name, "专辑");
  EXPECT_EQ(album.size_bytes, 50000);
  EXPECT_EQ(album.seeders, 1);
  EXPECT_TRUE(album.warnings.empty());
}

TEST_F(LoopbackSwarm, ABareHashFindsTheSeederThroughTheExtraTrackers) {
  SwarmSettings settings = testing::loopback_swarm_settings(20);
  settings.extra_trackers = {tracker_.udp_url()};
  const std::string base32 =
      info_hash_text(*parse_info_hash(album_.hash), InfoHashForm::kLowerBase32);
  const std::vector<SwarmResult> results = check_swarms(
      settings, {{"  " + film_.hash + "\n", ""}, {"不是链接", ""}, {film_.hash, ""}, {base32, ""}});
  EXPECT_EQ(results[0].verdict, SwarmVerdict::kSeeded) << swarm_verdict_line(results[0]);
  EXPECT_EQ(results[0].name, "电影 1080p");
  EXPECT_EQ(results[1].verdict, SwarmVerdict::kNoMetadata);
  EXPECT_EQ(results[1].failure, SwarmFailure::kBadLink);
  EXPECT_EQ(swarm_verdict_line(results[1]), "未取得元数据（链接无效）");
  // The same torrent asked twice is checked once and reported to both.
  EXPECT_EQ(results[2].name, "电影 1080p");
  EXPECT_EQ(results[2].seeders, 1);
  // A hash in base 32.
  EXPECT_EQ(results[3].name, "专辑");
  EXPECT_EQ(results[3].hash, album_.hash);
}

// No tracker answers (the link has none, or one on a closed port) and the
// DHT is off: the link's peer gives the metadata and is counted as the
// seeder it was while connected, though it leaves (both sides only upload)
// before the check ends.
TEST_F(LoopbackSwarm, APeerThatSeededIsCountedWhenNoTrackerAnswers) {
  const std::string closed =
      "udp://127.0.0.1:" + std::to_string(testing::free_loopback_port()) + "/announce";
  for (const std::vector<std::string>& trackers : {std::vector<std::string>{}, {closed}}) {
    const std::vector<SwarmResult> results = check_swarms(
        testing::loopback_swarm_settings(20), {{film_.magnet(trackers, {seeder_peer()}), ""},
                                               {album_.magnet(trackers, {seeder_peer()}), ""}});
    for (const SwarmResult& r : results) {
      SCOPED_TRACE(r.magnet);
      EXPECT_EQ(r.verdict, SwarmVerdict::kSeeded) << swarm_verdict_line(r);
      EXPECT_EQ(r.seeders, 1);
      EXPECT_EQ(r.leechers, 0);
    }
    EXPECT_EQ(results[0].name, "电影 1080p");
    EXPECT_EQ(results[1].name, "专辑");
  }
}

// A link without trackers or peers, with no extra trackers and the DHT off
// (by the settings, or by an http proxy, which carries no UDP): nothing can
// be asked, and the check says so at once instead of waiting out its time.
TEST_F(LoopbackSwarm, ACheckWithNothingToAskEndsAtOnce) {
  struct Case {
    const char* what;
    bool dht;
    std::string proxy;
  };
  const Case cases[] = {
      {"DHT off", false, ""},
      {"http proxy", true, "http://127.0.0.1:" + std::to_string(testing::free_loopback_port())},
  };
  for (const Case& c : cases) {
    SwarmSettings settings = testing::loopback_swarm_settings(30);
    settings.dht = c.dht;
    settings.dht_bootstrap_nodes = {};
    settings.proxy = c.proxy;
    const Clock::time_point start = Clock::now();
    const std::vector<SwarmResult> results = check_swarms(settings, {{film_.magnet(), ""}});
    EXPECT_LT(seconds_since(start), 5.0) << c.what;
    EXPECT_EQ(results[0].verdict, SwarmVerdict::kNoMetadata) << c.what;
    EXPECT_EQ(results[0].failure, SwarmFailure::kNothingToAsk) << c.what;
    EXPECT_EQ(results[0].hash, film_.hash) << c.what;
    EXPECT_EQ(swarm_verdict_line(results[0]), "未取得元数据（没有可询问的 tracker（DHT 已关闭））")
        << c.what;
  }
}

TEST_F(LoopbackSwarm, ATorrentCheckedAgainRightAfterItsCheckIsCheckedAgain) {
  std::vector<SwarmResult> results;
  SwarmChecker checker(testing::loopback_swarm_settings(20),
                       [&](size_t, const SwarmResult& r) { results.push_back(r); });
  for (int round = 0; round < 3; ++round) {
    checker.check({film_.magnet({tracker_.udp_url()}), ""});
    checker.wait();
  }
  ASSERT_EQ(results.size(), 3u);
  for (const SwarmResult& r : results) {
    EXPECT_EQ(r.verdict, SwarmVerdict::kSeeded) << swarm_verdict_line(r);
    EXPECT_EQ(r.name, "电影 1080p");
  }
}

TEST_F(LoopbackSwarm, ATorrentNobodySeedsEndsAtItsTimeLimitWithoutHoldingOthersUp) {
  std::mutex mutex;
  std::vector<std::pair<size_t, double>> ended;  // id, seconds since the start
  const Clock::time_point start = Clock::now();
  SwarmChecker checker(testing::loopback_swarm_settings(3), [&](size_t id, const SwarmResult& r) {
    std::lock_guard lock(mutex);
    ended.emplace_back(id, seconds_since(start));
    if (id == 0) {
      EXPECT_EQ(r.verdict, SwarmVerdict::kNoMetadata);
      // The tracker answered, naming no peer but the checker itself.
      EXPECT_EQ(r.failure, SwarmFailure::kNoPeers) << swarm_verdict_line(r);
      EXPECT_GE(r.seconds, 3.0);
      EXPECT_EQ(r.hash, kNobodysHash);
    } else {
      EXPECT_EQ(r.verdict, SwarmVerdict::kSeeded) << swarm_verdict_line(r);
    }
  });
  checker.check(
      {testing::MadeTorrent{nullptr, "", kNobodysHash, {}}.magnet({tracker_.udp_url()}), ""});
  checker.check({film_.magnet({tracker_.udp_url()}), ""});
  checker.wait();
  ASSERT_EQ(ended.size(), 2u);
  // The seeded one came first, long before the other's limit.
  EXPECT_EQ(ended[0].first, 1u);
  EXPECT_LT(ended[0].second, 2.5);
  EXPECT_EQ(ended[1].first, 0u);
  EXPECT_LT(ended[1].second, 5.0);
}

TEST_F(LoopbackSwarm, AProxyThatRefusesFailsTheCheckWithThatReason) {
  const int closed = testing::free_loopback_port();
  // An http proxy carries no UDP: that check asks the HTTP tracker. A link
  // with a peer and no tracker learns of the proxy's refusal from the peer
  // connection alone.
  const std::pair<std::string, std::string> cases[] = {
      {"socks5://", film_.magnet({tracker_.udp_url()})},
      {"http://", film_.magnet({tracker_.announce_url()})},
      {"socks5://", film_.magnet({}, {seeder_peer()})},
      {"http://", film_.magnet({}, {seeder_peer()})},
  };
  for (const auto& [scheme, magnet] : cases) {
    SCOPED_TRACE(scheme + " " + magnet);
    SwarmSettings settings = testing::loopback_swarm_settings(3);
    settings.proxy = scheme + "127.0.0.1:" + std::to_string(closed);
    const std::vector<SwarmResult> results = check_swarms(settings, {{magnet, ""}});
    EXPECT_EQ(results[0].verdict, SwarmVerdict::kNoMetadata);
    EXPECT_EQ(results[0].failure, SwarmFailure::kProxyRefused) << swarm_verdict_line(results[0]);
  }
  // libtorrent speaks no TLS to a proxy: an https:// one is not gone around.
  SwarmSettings settings = testing::loopback_swarm_settings(3);
  settings.proxy = "https://127.0.0.1:" + std::to_string(closed);
  const std::vector<SwarmResult> results =
      check_swarms(settings, {{film_.magnet({tracker_.udp_url()}), ""}});
  EXPECT_EQ(results[0].failure, SwarmFailure::kProxyUnusable);
  EXPECT_LT(results[0].seconds, 1.0);
}

TEST_F(LoopbackSwarm, ACancelEndsEveryCheckWithinTwoSeconds) {
  SwarmSettings settings = testing::loopback_swarm_settings(30);
  settings.concurrency = 2;
  std::vector<SwarmResult> results(4);
  auto checker = std::make_unique<SwarmChecker>(
      settings, [&](size_t id, const SwarmResult& r) { results[id] = r; });
  for (int i = 0; i < 4; ++i) {
    std::string hash = kNobodysHash;
    hash[0] = static_cast<char>('a' + i);
    checker->check({std::string(kMagnetPrefix) + hash + "&tr=" + tracker_.udp_url(), ""});
  }
  // Two checks wait for peers, two are queued.
  ASSERT_TRUE(testing::wait_for([&] { return checker->checks_begun() == 2; }));
  const Clock::time_point cancelled = Clock::now();
  checker->cancel();
  checker->wait();
  EXPECT_LT(seconds_since(cancelled), 2.0);
  checker.reset();
  EXPECT_LT(seconds_since(cancelled), 2.0);
  for (const SwarmResult& r : results) {
    EXPECT_EQ(r.verdict, SwarmVerdict::kNoMetadata);
    EXPECT_EQ(r.failure, SwarmFailure::kCancelled);
  }
}

// A magnet without trackers: the seeder is found through a DHT of three
// nodes on 127.0.0.1 (a node to start from, the seeder, the checker), with
// the one-node-per-address-range rules of the DHT off.
TEST(LoopbackDht, AMagnetWithoutTrackersFindsTheSeederThroughTheDht) {
  testing::TempFolder folder{"korvane-swarm"};
  const testing::MadeTorrent made =
      testing::make_torrent(folder.path(), "dht", {{"a.bin", 40000}, {"b.bin", 1000}}, 3);
  testing::LoopbackPeer node({}, true);
  ASSERT_GT(node.port(), 0);
  testing::LoopbackPeer seeder({node.node()});
  seeder.seed(made);
  ASSERT_TRUE(seeder.wait_until_seeding());
  ASSERT_TRUE(node.wait_for_dht_announce(made));
  testing::TempFolder state{"korvane-swarm"};
  SwarmSettings settings = testing::loopback_swarm_settings(15, {node.node()});
  settings.dht_state_path = (state.path() / "dht_state").string();
  const std::vector<SwarmResult> results = check_swarms(settings, {{made.magnet(), ""}});
  EXPECT_EQ(results[0].verdict, SwarmVerdict::kSeeded) << swarm_verdict_line(results[0]);
  EXPECT_EQ(results[0].name, "dht");
  EXPECT_EQ(results[0].size_bytes, 41000);
  EXPECT_EQ(results[0].seeders, 1);
  // The DHT's state is kept for the next run.
  EXPECT_TRUE(std::filesystem::exists(settings.dht_state_path));
}

}  // namespace
}  // namespace korvane
