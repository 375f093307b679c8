// The demo sites with their swarm: the rows of the demo's torrents, and
// their check by the swarm checker on loopback, the DHT off.
#include "demo/demo_swarm.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <vector>

#include "demo/demo_sites.h"
#include "engine/engine_catalogue.h"
#include "engine/engine_hosts.h"
#include "engine/search_engine.h"
#include "swarm/swarm_checker.h"
#include "torrent/info_hash.h"
#include "web/text_encoding.h"

namespace korvane {
namespace {

// Page 1 of `engine` for `keyword`, read by the built-in definition.
ResultTable first_rows(const DemoSites& sites, int engine, std::string_view keyword) {
  EngineCatalogue engines = builtin_engines();
  apply_host_overrides(engines, sites.host_overrides());
  const std::string url = page_address(engines.at(engine - 1), keyword, 1);
  httplib::Client client("127.0.0.1", sites.port());
  client.set_url_encode(false);
  const httplib::Result res = client.Get(url.substr(url.find('/', 7)).c_str());
  if (!res || res->status != 200) return {};
  return parse_result_page(engines.at(engine - 1),
                           decode_page(res->body, "gbk", engine == 4 ? "utf-8" : "gbk"));
}

SwarmSettings loopback_settings() {
  SwarmSettings settings;
  settings.timeout_seconds = 20;
  settings.listen_interfaces = "127.0.0.1:0";
  settings.dht = false;
  settings.dht_bootstrap_nodes = {};
  settings.dht_state_path = "";
  return settings;
}

class DemoSwarmTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sites_ = new DemoSites;
    DemoOptions options;
    options.swarm = true;
    ASSERT_TRUE(sites_->start(options));
  }
  static void TearDownTestSuite() {
    delete sites_;
    sites_ = nullptr;
  }
  static DemoSites* sites_;
};

DemoSites* DemoSwarmTest::sites_ = nullptr;

// The first shared hits of every engine carry the seeded torrents; engine
// 4's links name the demo's tracker alone.
TEST_F(DemoSwarmTest, TheFirstSharedHitsCarryTheSeededTorrents) {
  const std::vector<DemoTorrent> torrents = sites_->swarm_torrents();
  ASSERT_EQ(torrents.size(), 3u);
  EXPECT_EQ(sites_->tracker_url(), "http://" + sites_->host() + "/announce");
  for (int engine = 1; engine <= kDemoEngineCount; ++engine) {
    SCOPED_TRACE(engine);
    const ResultTable rows = first_rows(*sites_, engine, "电影");
    ASSERT_EQ(rows.size(), 10u);
    for (const auto& [index, torrent] : {std::pair{2, 0}, std::pair{7, 1}}) {
      const ResultRow& row = rows[static_cast<size_t>(index)];
      EXPECT_EQ(normalize_info_hash(row.magnet.substr(kMagnetPrefix.size(), 40)),
                torrents[static_cast<size_t>(torrent)].hash);
      const std::string tracker =
          "&tr=http%3A%2F%2F127.0.0.1%3A" + std::to_string(sites_->port()) + "%2Fannounce";
      EXPECT_EQ(row.magnet.ends_with(tracker), engine == 4) << row.magnet;
      EXPECT_EQ(row.magnet.find("&tr=") == row.magnet.rfind("&tr="), true) << row.magnet;
    }
  }
}

// Engine 4's row is checked by its own tracker; engine 1's bare hash with
// the demo's tracker asked besides (as the front ends do under --demo).
TEST_F(DemoSwarmTest, ACheckOfADemoRowFindsItsFilesAndItsSeeder) {
  const std::vector<DemoTorrent> torrents = sites_->swarm_torrents();
  const ResultTable engine4 = first_rows(*sites_, 4, "电影");
  const ResultTable engine1 = first_rows(*sites_, 1, "电影");
  ASSERT_EQ(engine4.size(), 10u);
  ASSERT_EQ(engine1.size(), 10u);
  SwarmSettings with_tracker = loopback_settings();
  with_tracker.extra_trackers = {sites_->tracker_url()};
  const std::vector<SwarmResult> film =
      check_swarms(loopback_settings(), {{engine4[2].magnet, engine4[2].size}});
  const std::vector<SwarmResult> album =
      check_swarms(with_tracker, {{engine1[7].magnet, engine1[7].size}});

  EXPECT_EQ(film[0].verdict, SwarmVerdict::kSeeded) << swarm_verdict_line(film[0]);
  EXPECT_EQ(film[0].hash, torrents[0].hash);
  EXPECT_EQ(film[0].name, "演示 电影 1080p");
  EXPECT_EQ(film[0].files.size(), 3u);
  EXPECT_EQ(film[0].seeders, 1);
  EXPECT_EQ(film[0].leechers, 0);
  bool executable = false;
  for (const SwarmWarning& warning : film[0].warnings) {
    executable = executable || warning.kind == SwarmWarningKind::kExecutable;
  }
  EXPECT_TRUE(executable) << "a program among the film's files";

  EXPECT_EQ(album[0].verdict, SwarmVerdict::kSeeded) << swarm_verdict_line(album[0]);
  EXPECT_EQ(album[0].name, "演示 专辑");
  EXPECT_EQ(album[0].files.size(), 4u);
  EXPECT_EQ(album[0].seeders, 1);
}

}  // namespace
}  // namespace korvane
