// korvane-search over several engines at once: one list merged by info-hash
// with each row's sources, each engine's health, filters.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "cli/cli_test_support.h"
#include "demo/demo_sites.h"
#include "torrent/info_hash.h"
#include "torrent/magnet_link.h"

namespace korvane {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

std::vector<std::string> host_args(const std::string& host1, const std::string& host2,
                                   const std::string& host3, const std::string& host4) {
  return {"--host", "1=" + host1, "--host", "2=" + host2,
          "--host", "3=" + host3, "--host", "4=" + host4};
}

Outcome search(std::vector<std::string> args, const std::vector<std::string>& hosts) {
  args.insert(args.begin(), hosts.begin(), hosts.end());
  return run_search(args);
}

TEST(AllEngines, OneListIsTheUnionOfTheSingleSearchesWithoutRepeats) {
  DemoSites demo;
  ASSERT_TRUE(demo.start());
  const auto hosts = host_args(demo.host(), demo.host(), demo.host(), demo.host());
  // Each engine alone: its hashes, and its rows without one.
  std::map<std::string, std::set<std::string>> engines_of;  // hash -> labels
  size_t without_hash = 0;
  auto hash_of = [](const nlohmann::json& row) {
    return normalize_info_hash(magnet_hash_text(row["magnet"].get<std::string>()));
  };
  for (int e = 1; e <= 4; ++e) {
    Outcome single = search({"-e", std::to_string(e), "-q", "-f", "jsonl", "电影"}, hosts);
    ASSERT_EQ(single.exit_code, 0) << single.err;
    for (const std::string& line : lines_of(single.out)) {
      const std::string hash = hash_of(nlohmann::json::parse(line));
      if (hash.empty()) {
        ++without_hash;
      } else {
        engines_of[hash].insert("引擎" + std::to_string(e));
      }
    }
  }
  EXPECT_GT(without_hash, 0u);
  Outcome all = search({"-e", "all", "-q", "-f", "json", "电影"}, hosts);
  ASSERT_EQ(all.exit_code, 0) << all.err;
  const nlohmann::json rows = nlohmann::json::parse(all.out);
  // Rows without a hash cannot be told apart: each stays a row of its own.
  ASSERT_EQ(rows.size(), engines_of.size() + without_hash);
  std::set<std::string> seen;
  int on_every_engine = 0;
  for (const auto& row : rows) {
    const std::string hash = hash_of(row);
    if (hash.empty()) continue;
    EXPECT_TRUE(seen.insert(hash).second) << hash;
    const std::vector<std::string> sources = row["engines"];
    EXPECT_EQ(std::set<std::string>(sources.begin(), sources.end()), engines_of[hash]) << hash;
    EXPECT_TRUE(std::is_sorted(sources.begin(), sources.end())) << hash;
    if (sources.size() == 4) {
      ++on_every_engine;
      // Engine 1's bare link gains the trackers engine 4's link carries.
      const std::string magnet = row["magnet"];
      EXPECT_TRUE(is_well_formed_magnet(magnet)) << magnet;
      EXPECT_NE(magnet.find("&tr="), std::string::npos) << magnet;
    }
  }
  // The demo lists some torrents on every engine, in three forms of hash.
  EXPECT_GT(on_every_engine, 0);

  // The same sites give the same output every time.
  EXPECT_EQ(search({"-e", "all", "-q", "-f", "json", "电影"}, hosts).out, all.out);
  // A list of engines is the same as naming them one by one.
  Outcome two = search({"-e", "1,引擎3", "-q", "-f", "tsv", "电影"}, hosts);
  ASSERT_EQ(two.exit_code, 0);
  EXPECT_EQ(lines_of(two.out)[0], "name\tsize\tmagnet\tsources");
  for (const std::string& line : lines_of(two.out))
    EXPECT_EQ(line.find("引擎2"), std::string::npos);
}

TEST(AllEngines, ABrokenEngineHoldsUpAndEmptiesNoOther) {
  DemoSites healthy;
  ASSERT_TRUE(healthy.start());
  DemoOptions stalling;
  stalling.stall_pages = {1};
  DemoSites stalled;
  ASSERT_TRUE(stalled.start(stalling));
  // Engine 2 never answers, engine 3 is not there at all.
  Outcome outcome =
      search({"-e", "all", "--timeout", "2", "-f", "jsonl", "电影"},
             host_args(healthy.host(), stalled.host(), "127.0.0.1:1", healthy.host()));
  const std::string stalled_host = stalled.host();
  stalled.stop();
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_GT(lines_of(outcome.out).size(), 100u);
  // The health table on standard error names what happened to each.
  EXPECT_NE(outcome.err.find("引擎1\t可用\t14/14"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("引擎2\t无法连接（超时：" + stalled_host + "）"), std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find("引擎3\t无法连接（连接被拒绝或主机不可达：127.0.0.1:1）"),
            std::string::npos)
      << outcome.err;
}

TEST(AllEngines, NoRowsFromAnyEngineExitsWithThreeNamingEach) {
  DemoSites demo;
  ASSERT_TRUE(demo.start());
  Outcome outcome = search({"-e", "all", "-q", "nohits"},
                           host_args(demo.host(), demo.host(), "127.0.0.1:1", demo.host()));
  EXPECT_EQ(outcome.exit_code, 3);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "所有引擎都没有找到结果：\n引擎1：无结果\n引擎2：无结果\n"
            "引擎3：无法连接（连接被拒绝或主机不可达：127.0.0.1:1）\n引擎4：无结果\n");
}

TEST(AllEngines, HealthAsJsonAndFilters) {
  DemoSites demo;
  ASSERT_TRUE(demo.start());
  const auto hosts = host_args(demo.host(), demo.host(), demo.host(), demo.host());
  Outcome outcome = search({"-e", "all", "-q", "-f", "json", "--health", "--include", "4k",
                            "--exclude", "官方", "--min-size", "1GB", "--max-size", "4TB", "电影"},
                           hosts);
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  const nlohmann::json doc = nlohmann::json::parse(outcome.out);
  ASSERT_EQ(doc["health"].size(), 4u);
  EXPECT_EQ(doc["health"][0]["engine"], "引擎1");
  EXPECT_EQ(doc["health"][0]["verdict"], "works");
  EXPECT_EQ(doc["health"][0]["pages_done"], 14);
  EXPECT_EQ(doc["health"][3]["engine"], "引擎4");
  EXPECT_EQ(doc["health"][3]["pages_done"], doc["health"][3]["pages_total"]);
  EXPECT_EQ(doc["health"][3]["site_waits"], 0);
  ASSERT_FALSE(doc["rows"].empty());
  for (const auto& row : doc["rows"]) {
    const std::string name = row["name"];
    EXPECT_NE(name.find("4K"), std::string::npos) << name;
    EXPECT_EQ(name.find("官方"), std::string::npos) << name;
    const std::string size = row["size"];
    EXPECT_TRUE(size.find("GB") != std::string::npos || size.find("TB") != std::string::npos)
        << size;
  }

  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--health", "电影"},
                                              {"--min-size", "big", "电影"},
                                              {"-e", "1,9", "电影"}}) {
    Outcome usage = search(bad, hosts);
    EXPECT_EQ(usage.exit_code, 2) << bad[0];
  }
}

}  // namespace
}  // namespace korvane
