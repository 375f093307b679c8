// korvane-search --swarm and --swarm-rows against a swarm on loopback:
// opentracker and a seeder on 127.0.0.1, the DHT off in the settings.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli_test_support.h"
#include "swarm/swarm_test_support.h"
#include "testing/local_http_server.h"

namespace korvane {
namespace {

using Json = nlohmann::json;

constexpr const char* kNobodysHash = "89abcdef0123456789abcdef0123456789abcdef";

// The settings file of korvane-search's runs; the DHT is always off, so that
// no public DHT router is ever asked.
void write_settings(const std::string& more = "") {
  const auto dir = test_config_home() / "korvane";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "engines.json") << R"({"swarm_dht": false)" << more << "}";
}

// One swarm for the whole program: two seeded torrents and a tracker that
// knows them and a hash nobody seeds. The settings turn the DHT off, so
// that korvane-search asks nothing but the loopback tracker.
class SwarmCli : public ::testing::Test {
 protected:
  struct Swarm {
    testing::TempFolder folder{"korvane-swarm"};
    testing::MadeTorrent film = testing::make_torrent(
        folder.path(), "电影 1080p", {{"电影.mkv", 200000}, {"播放器.exe", 3000}}, 4);
    testing::MadeTorrent album =
        testing::make_torrent(folder.path(), "专辑", {{"01.flac", 60000}, {"02.flac", 40000}}, 5);
    testing::LoopbackTracker tracker{{film.hash, album.hash, kNobodysHash}};
    testing::LoopbackPeer seeder;
  };

  static void SetUpTestSuite() {
    write_settings();
    swarm_ = new Swarm;
    swarm_->seeder.seed(swarm_->film, {swarm_->tracker.announce_url()});
    swarm_->seeder.seed(swarm_->album, {swarm_->tracker.announce_url()});
    ASSERT_TRUE(swarm_->seeder.wait_until_seeding());
  }
  static void TearDownTestSuite() {
    delete swarm_;
    swarm_ = nullptr;
  }

  static std::string magnet(const testing::MadeTorrent& torrent) {
    return torrent.magnet({swarm_->tracker.udp_url()});
  }
  static std::string nobodys_magnet() {
    return testing::MadeTorrent{nullptr, "", kNobodysHash, {}}.magnet({swarm_->tracker.udp_url()});
  }

  static Swarm* swarm_;
};

SwarmCli::Swarm* SwarmCli::swarm_ = nullptr;

TEST_F(SwarmCli, JsonHasTheTorrentsOwnFilesSizesAndSeeders) {
  const Outcome run = run_search({"--swarm", magnet(swarm_->film), magnet(swarm_->album), "-f",
                                  "json", "--swarm-timeout", "20"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Json doc = Json::parse(run.out);
  ASSERT_EQ(doc.size(), 2u);
  const Json& film = doc[0];
  EXPECT_EQ(film["hash"], swarm_->film.hash);
  EXPECT_EQ(film["name"], "电影 1080p");
  EXPECT_EQ(film["size_bytes"], 203000);
  ASSERT_EQ(film["files"].size(), 2u);
  EXPECT_EQ(film["files"][0]["path"], swarm_->film.files[0].path);
  EXPECT_EQ(film["files"][0]["size_bytes"], swarm_->film.files[0].size_bytes);
  EXPECT_EQ(film["private"], false);
  EXPECT_EQ(film["seeders"], 1);
  EXPECT_EQ(film["leechers"], 0);
  EXPECT_EQ(film["verdict"], "seeded");
  EXPECT_EQ(film["verdict_text"], "有人做种");
  // A program among video files.
  ASSERT_EQ(film["warnings"].size(), 1u);
  EXPECT_EQ(film["warnings"][0]["kind"], "executable");
  EXPECT_TRUE(film["seconds"].is_number());
  EXPECT_EQ(doc[1]["name"], "专辑");
  EXPECT_EQ(doc[1]["warnings"].size(), 0u);
}

TEST_F(SwarmCli, TableAndSeparatedFormatsNameTheVerdicts) {
  const Outcome table = run_search(
      {"--swarm", magnet(swarm_->album), nobodys_magnet(), "-f", "table", "--swarm-timeout", "2"});
  EXPECT_EQ(table.exit_code, 0) << table.err;
  EXPECT_NE(table.out.find("名称"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("做种"), std::string::npos);
  EXPECT_NE(table.out.find("专辑"), std::string::npos);
  EXPECT_NE(table.out.find("有人做种"), std::string::npos);
  EXPECT_NE(table.out.find(std::string(kNobodysHash)), std::string::npos);
  EXPECT_NE(table.out.find("未取得元数据（无人响应）"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("2 个种子，1 个有人做种"), std::string::npos);

  for (const std::string format : {"tsv", "csv"}) {
    const Outcome run = run_search({"--swarm", magnet(swarm_->album), "-f", format});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const char separator = format == "csv" ? ',' : '\t';
    std::string header =
        "hash,name,size_bytes,files,seeders,leechers,verdict,reason,warnings,seconds";
    std::replace(header.begin(), header.end(), ',', separator);
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), header);
    const std::string row = swarm_->album.hash + separator + "专辑" + separator + "100000" +
                            separator + "2" + separator + "1" + separator + "0" + separator +
                            "有人做种" + separator + separator + separator;
    EXPECT_NE(run.out.find(row), std::string::npos) << run.out;
  }
}

TEST_F(SwarmCli, LinksFromStandardInputAreCheckedInTheirOrder) {
  const std::string input =
      "\n  " + swarm_->film.hash + "  \n不是链接\n" + magnet(swarm_->album) + "\n";
  SCOPED_TRACE(input);
  // The bare hash finds the tracker through the settings' extra trackers.
  write_settings(R"(, "swarm_trackers": [")" + swarm_->tracker.udp_url() + R"("])");
  const Outcome run = run_search(
      {"--swarm", "-", "-f", "jsonl", "--swarm-concurrency", "1", "--swarm-timeout", "20"}, {},
      input);
  write_settings();
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<Json> lines;
  for (size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(Json::parse(run.out.substr(at, end - at)));
  }
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0]["name"], "电影 1080p");
  EXPECT_EQ(lines[1]["verdict"], "no_metadata");
  EXPECT_EQ(lines[1]["reason"], "链接无效");
  EXPECT_EQ(lines[2]["name"], "专辑");
}

TEST_F(SwarmCli, NoMetadataAtAllExitsWithThree) {
  const Outcome run =
      run_search({"--swarm", nobodys_magnet(), "-f", "json", "--swarm-timeout", "2"});
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_NE(run.err.find("没有取得任何种子的元数据"), std::string::npos) << run.err;
  const Json doc = Json::parse(run.out);
  EXPECT_EQ(doc[0]["verdict"], "no_metadata");
  EXPECT_EQ(doc[0]["seeders"], 0);  // the scrape says so
}

// The settings leave the DHT on; --no-dht turns it off, and a link without
// tracker or peer then has nothing to ask. The proxy (a closed loopback
// port) keeps a DHT that was wrongly left on from leaving the machine: it
// would end as 代理拒绝连接 instead.
TEST_F(SwarmCli, NoDhtLeavesTheDhtOutOfTheCheck) {
  const auto dir = test_config_home() / "korvane";
  std::ofstream(dir / "engines.json") << R"({"swarm_dht": true})";
  const std::string proxy = "socks5://127.0.0.1:" + std::to_string(testing::free_loopback_port());
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  const Outcome run = run_search({"--swarm", swarm_->film.magnet(), "--no-dht", "--proxy", proxy,
                                  "-f", "json", "--swarm-timeout", "30"});
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
  write_settings();
  EXPECT_EQ(run.exit_code, 3) << run.err;
  const Json doc = Json::parse(run.out);
  EXPECT_EQ(doc[0]["verdict"], "no_metadata");
  EXPECT_EQ(doc[0]["reason"], "没有可询问的 tracker（DHT 已关闭）");
}

// Under --demo the demo's swarm is on loopback: a magnet of engine 4's
// demo rows names the demo's tracker, and a later run with --demo checks it
// on that run's swarm (the same torrents, the demo's tracker asked besides
// the link's own); a search's rows of engine 1 (bare hashes) are checked on
// it too.
TEST_F(SwarmCli, DemoRowsAreCheckedOnTheDemosOwnSwarm) {
  const Outcome search = run_search({"--demo", "-e", "4", "电影", "-f", "json"});
  ASSERT_EQ(search.exit_code, 0) << search.err;
  std::string magnet;
  for (const Json& row : Json::parse(search.out)) {
    const std::string link = row["magnet"];
    if (magnet.empty() && link.find("&tr=http%3A%2F%2F127.0.0.1%3A") != std::string::npos) {
      magnet = link;
    }
  }
  ASSERT_FALSE(magnet.empty()) << search.out;

  const Outcome check =
      run_search({"--demo", "--swarm", magnet, "-f", "json", "--swarm-timeout", "20"});
  ASSERT_EQ(check.exit_code, 0) << check.err;
  const Json film = Json::parse(check.out)[0];
  EXPECT_EQ(film["verdict"], "seeded") << check.out;
  EXPECT_EQ(film["name"], "演示 电影 1080p");
  EXPECT_EQ(film["files"].size(), 3u);
  EXPECT_EQ(film["seeders"], 1);
  EXPECT_EQ(film["leechers"], 0);

  const Outcome rows =
      run_search({"--demo", "电影", "--swarm-rows", "3", "-f", "json", "--swarm-timeout", "3"});
  ASSERT_EQ(rows.exit_code, 0) << rows.err;
  int seeded = 0;
  for (const Json& row : Json::parse(rows.out)) {
    if (row.value("verdict", "") != "seeded") continue;
    ++seeded;
    EXPECT_EQ(row["torrent_name"], "演示 电影 1080p");
    EXPECT_EQ(row["seeders"], 1);
    bool executable = false;
    for (const Json& warning : row["warnings"]) executable |= warning["kind"] == "executable";
    EXPECT_TRUE(executable) << row.dump();
  }
  EXPECT_EQ(seeded, 1) << rows.out;
}

TEST_F(SwarmCli, CtrlCEndsTheChecksWithinTwoSecondsAndPrintsThem) {
  std::chrono::steady_clock::time_point interrupted;
  const Outcome run = run_search(
      {"--swarm", magnet(swarm_->album), nobodys_magnet(), "-f", "json", "--swarm-timeout", "30"},
      [&](pid_t pid) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        interrupted = std::chrono::steady_clock::now();
        kill(pid, SIGINT);
      });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - interrupted).count();
  EXPECT_LT(seconds, 2.0);
  EXPECT_EQ(run.exit_code, 130) << run.err;
  const Json doc = Json::parse(run.out);
  ASSERT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc[0]["verdict"], "seeded");
  EXPECT_EQ(doc[1]["verdict"], "no_metadata");
  EXPECT_EQ(doc[1]["reason"], "已取消");
}

TEST_F(SwarmCli, BadSwarmOptionsExitWithTwoAndSayWhy) {
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"--swarm", "x", "--swarm-timeout", "0"}, "--swarm-timeout 需要 1 到 600"},
      {{"--swarm", "x", "--swarm-concurrency", "65"}, "--swarm-concurrency 需要 1 到 64"},
      {{"--swarm-rows", "x", "电影"}, "--swarm-rows 需要 0 到 1000"},
      {{"--swarm", "x", "-f", "magnet"}, "--swarm 的结果可以用"},
      {{"--swarm-rows", "3", "--offline", "电影"}, "不能和 --offline 同时使用"},
      {{"--swarm-rows", "3", "-f", "json", "--health", "电影"}, "--swarm-rows 的结果可以用"},
  };
  for (const auto& c : cases) {
    const Outcome run = run_search(c.args);
    EXPECT_EQ(run.exit_code, 2) << c.said;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  const Outcome empty = run_search({"--swarm", "-"}, {}, "\n \n");
  EXPECT_EQ(empty.exit_code, 2);
  EXPECT_NE(empty.err.find("--swarm 需要至少一个磁力链接"), std::string::npos) << empty.err;
}

// A row of engine 4's kind of site, whose rows carry whole magnet links.
std::string site_row(const std::string& name, const std::string& size, const std::string& link) {
  std::string escaped;
  for (char c : link) escaped += c == '&' ? std::string("&amp;") : std::string(1, c);
  return "<tr class=\"torrent\"><td class=\"name\"><a class=\"name\" href=\"/t\">" + name +
         "</a></td><td class=\"size\">" + size + "</td><td class=\"date\">2024-01-01</td>" +
         "<td class=\"magnet\"><a href=\"" + escaped + "\">磁力</a></td></tr>\n";
}

// A site of engine 4's kind on loopback whose rows carry whole magnet links
// with the loopback tracker: a search checks its first rows.
TEST_F(SwarmCli, SwarmRowsAddsTheChecksToTheFirstRows) {
  const auto row = site_row;
  const std::string page = "<html><body><table>\n" + row("电影 一", "1 GB", magnet(swarm_->film)) +
                           row("专辑 二", "97.7 KB", magnet(swarm_->album)) +
                           row("电影 三", "2 GB", nobodys_magnet()) + "</table></body></html>";
  test_servers::LocalHttpServer site([&](httplib::Server& server) {
    server.Get("/search", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content(page, "text/html; charset=utf-8");
    });
  });
  const std::vector<std::string> search = {
      "-e", "4", "--host", "引擎4=" + site.host(), "--no-library", "--swarm-rows", "2"};

  std::vector<std::string> args = search;
  for (const char* more : {"-f", "json", "电影"}) args.push_back(more);
  const Outcome json = run_search(args);
  ASSERT_EQ(json.exit_code, 0) << json.err;
  const Json rows = Json::parse(json.out);
  ASSERT_EQ(rows.size(), 3u) << json.out;
  EXPECT_EQ(rows[0]["name"], "电影 一");
  EXPECT_EQ(rows[0]["size"], "1 GB");
  EXPECT_EQ(rows[0]["torrent_name"], "电影 1080p");
  EXPECT_EQ(rows[0]["hash"], swarm_->film.hash);
  EXPECT_EQ(rows[0]["seeders"], 1);
  EXPECT_EQ(rows[0]["verdict"], "seeded");
  // The site said 1 GB of a torrent of 198 KB, and a program is among its films.
  ASSERT_EQ(rows[0]["warnings"].size(), 2u);
  EXPECT_EQ(rows[0]["warnings"][0]["kind"], "size_mismatch");
  EXPECT_EQ(rows[1]["torrent_name"], "专辑");
  EXPECT_EQ(rows[1]["leechers"], 0) << json.out;
  EXPECT_EQ(rows[1]["warnings"].size(), 0u);
  // Only the first two rows are checked.
  EXPECT_FALSE(rows[2].contains("verdict"));

  args = search;
  for (const char* more : {"-f", "tsv", "电影"}) args.push_back(more);
  const Outcome tsv = run_search(args);
  ASSERT_EQ(tsv.exit_code, 0) << tsv.err;
  EXPECT_EQ(tsv.out.substr(0, tsv.out.find('\n')), "name\tsize\tmagnet\tseeders\tleechers\tcheck");
  EXPECT_NE(tsv.out.find("专辑 二\t97.7 KB\t" + magnet(swarm_->album) + "\t1\t0\t有人做种\n"),
            std::string::npos)
      << tsv.out;
  EXPECT_NE(tsv.out.find("\t\t\t\n"), std::string::npos) << "the third row is not checked";

  args = search;
  for (const char* more : {"-f", "table", "电影"}) args.push_back(more);
  const Outcome table = run_search(args);
  ASSERT_EQ(table.exit_code, 0) << table.err;
  EXPECT_NE(table.out.find("做种  下载  检查"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("有人做种；大小不符"), std::string::npos) << table.out;
}

// What a check found is kept in the library: an offline search and a later
// search of the site show it beside the row that had none before.
TEST_F(SwarmCli, ChecksAreKeptAndShownAgainByLaterSearches) {
  const std::string page = "<html><body><table>\n" +
                           site_row("专辑 二", "97.7 KB", magnet(swarm_->album)) +
                           site_row("专辑 三", "2 GB", nobodys_magnet()) + "</table></body></html>";
  test_servers::LocalHttpServer site([&](httplib::Server& server) {
    server.Get("/search", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content(page, "text/html; charset=utf-8");
    });
  });
  const std::vector<std::string> search = {"-e", "4",   "--host", "引擎4=" + site.host(),
                                           "-f", "tsv", "专辑"};
  const auto album_line = [](const std::string& out) {
    const size_t at = out.find("专辑 二\t");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  };

  const Outcome before = run_search(search);
  ASSERT_EQ(before.exit_code, 0) << before.err;
  EXPECT_EQ(before.out.substr(0, before.out.find('\n')), "name\tsize\tmagnet") << "nothing checked";

  const Outcome checked =
      run_search({"--swarm", magnet(swarm_->album), "-f", "json", "--swarm-timeout", "20"});
  ASSERT_EQ(checked.exit_code, 0) << checked.err;

  const Outcome offline = run_search({"--offline", "专辑", "-f", "tsv"});
  ASSERT_EQ(offline.exit_code, 0) << offline.err;
  EXPECT_TRUE(album_line(offline.out).ends_with("\t1\t0\t有人做种") ||
              album_line(offline.out).ends_with("\t1\t0\t有人做种，刚刚"))
      << offline.out;

  const Outcome again = run_search(search);
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_NE(album_line(again.out).find("\t1\t0\t有人做种"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("专辑 三\t2 GB\t" + nobodys_magnet() + "\t\t\t\n"), std::string::npos)
      << "a row never checked has empty cells\n"
      << again.out;
}

}  // namespace
}  // namespace korvane
