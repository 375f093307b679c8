// The swarm check of 20 torrents seeded on loopback (opentracker and a
// seeder on 127.0.0.1): all at once, and one after another, against the
// time limit of one check (30 s by default). On loopback a check waits for
// no network, so the two differ by the checker's own turns only.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "swarm/swarm_checker.h"
#include "swarm/swarm_test_support.h"

namespace korvane {
namespace {

constexpr int kTorrents = 20;
constexpr double kTimeLimit = 30;

// The swarm, made once for every run.
struct Swarm {
  testing::TempFolder folder{"korvane-swarm"};
  std::vector<testing::MadeTorrent> torrents = [this] {
    std::vector<testing::MadeTorrent> made;
    for (int i = 0; i < kTorrents; ++i) {
      made.push_back(testing::make_torrent(
          folder.path(), "种子" + std::to_string(i),
          {{"a.mkv", 200000 + i * 1000}, {"b.srt", 3000}, {"c.nfo", 100}}, 10 + i));
    }
    return made;
  }();
  testing::LoopbackTracker tracker{[this] {
    std::vector<std::string> hashes;
    for (const auto& t : torrents) hashes.push_back(t.hash);
    return hashes;
  }()};
  testing::LoopbackPeer seeder;

  Swarm() {
    for (const auto& t : torrents) seeder.seed(t, {tracker.announce_url()});
    seeder.wait_until_seeding();
  }
};

Swarm& swarm() {
  static Swarm made;
  return made;
}

void check_all(benchmark::State& state, int concurrency) {
  Swarm& s = swarm();
  std::vector<SwarmRequest> requests;
  for (const auto& t : s.torrents) requests.push_back({t.magnet({s.tracker.udp_url()}), ""});
  SwarmSettings settings = testing::loopback_swarm_settings(kTimeLimit);
  settings.concurrency = concurrency;
  int seeded = 0;
  double total = 0;
  for (auto _ : state) {
    // From the first check asked to the last result: the session's start
    // and end (the same for both) are left out.
    seeded = 0;
    SwarmChecker checker(settings, [&seeded](size_t, const SwarmResult& r) {
      seeded += r.verdict == SwarmVerdict::kSeeded ? 1 : 0;
    });
    const auto start = std::chrono::steady_clock::now();
    for (const SwarmRequest& request : requests) checker.check(request);
    checker.wait();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  state.counters["seeded"] = seeded;
  state.counters["vs_time_limit"] = total / static_cast<double>(state.iterations()) / kTimeLimit;
  if (seeded != kTorrents) state.SkipWithError("not every torrent's metadata came");
}

void BM_SwarmCheck20AtOnce(benchmark::State& state) { check_all(state, kTorrents); }
void BM_SwarmCheck20OneAfterAnother(benchmark::State& state) { check_all(state, 1); }

BENCHMARK(BM_SwarmCheck20AtOnce)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_SwarmCheck20OneAfterAnother)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

}  // namespace
}  // namespace korvane
