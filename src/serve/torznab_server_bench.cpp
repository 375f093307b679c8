// The Torznab server answering from a library of 1,000,000 torrents: several
// clients on keep-alive connections ask searches of the library's words and
// for its newest rows; requests per second and the 99th-percentile time of
// one request (goals: at least 200 per second, at most 100 ms).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "library/library_writer.h"
#include "library/result_library.h"
#include "serve/torznab_server.h"
#include "testing/made_up_rows.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr int kLibraryRows = 1000000;
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

struct BigLibrary {
  BigLibrary() {
    dir = fs::temp_directory_path() / ("korvane_serve_bench_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "library.sqlite").string();
    std::unique_ptr<ResultLibrary> library;
    if (!ResultLibrary::open(path, &library)) std::abort();
    std::mt19937 random(7);
    for (int first = 0; first < kLibraryRows; first += 1000) {
      ResultTable rows;
      for (int n = first; n < first + 1000; ++n) {
        rows.push_back(testing::made_up_row(random, n, testing::NameLetters::kLatin));
        // Every 997th row's first word is a query.
        if (n % 997 == 0) queries.push_back(rows.back().name.substr(0, rows.back().name.find(' ')));
      }
      if (!library->add_rows("k" + std::to_string(first % 500), "引擎1", rows, 1000 + first)) {
        std::abort();
      }
    }
  }
  ~BigLibrary() { fs::remove_all(dir); }
  fs::path dir;
  std::string path;
  std::vector<std::string> queries;
};

BigLibrary& big_library() {
  static BigLibrary library;
  return library;
}

// state.range(0) clients, each asking state.range(1) requests one after
// the other on its own keep-alive connection: with state.range(2) 0 nine
// searches of a word to one request for the newest rows, with 1 words
// alone, with 2 the newest rows alone.
void BM_TorznabRequests(benchmark::State& state) {
  BigLibrary& library = big_library();
  const EngineCatalogue no_engines;  // the library alone: no live search
  ServeOptions options;
  options.port = 0;
  options.api_key = kKey;
  options.library_path = library.path;
  TorznabServer server(no_engines, options, nullptr);
  if (!server.start()) {
    state.SkipWithError("the server did not start");
    return;
  }
  const int clients = static_cast<int>(state.range(0));
  const int requests = static_cast<int>(state.range(1));
  const int mix = static_cast<int>(state.range(2));
  std::vector<double> times;
  double seconds = 0;
  int failed = 0;
  // The server's connections to the library are made before the clients
  // are timed: the steady state is measured.
  {
    std::vector<std::thread> warm;
    for (int c = 0; c < clients; ++c) {
      warm.emplace_back([&] {
        httplib::Client client("127.0.0.1", server.port());
        for (int r = 0; r < 3; ++r) client.Get("/api?q=&limit=1&apikey=" + std::string(kKey));
      });
    }
    for (auto& t : warm) t.join();
  }
  for (auto _ : state) {
    std::vector<std::vector<double>> each(clients);
    std::vector<int> failures(clients);
    const auto began = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&, c] {
        httplib::Client client("127.0.0.1", server.port());
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        for (int r = 0; r < requests; ++r) {
          // Nine searches of a word, then the newest rows.
          const int n = c * requests + r;
          const bool newest = mix == 2 || (mix == 0 && n % 10 == 9);
          const std::string q =
              newest ? "" : library.queries[static_cast<size_t>(n) % library.queries.size()];
          const std::string target = "/api?t=search&limit=100&apikey=" + std::string(kKey) +
                                     "&q=" + httplib::detail::encode_query_param(q);
          const auto start = std::chrono::steady_clock::now();
          const auto answer = client.Get(target);
          each[c].push_back(
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
          if (!answer || answer->status != 200) ++failures[c];
        }
      });
    }
    for (auto& t : threads) t.join();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.SetIterationTime(seconds);
    times.clear();
    for (auto& list : each) times.insert(times.end(), list.begin(), list.end());
    failed = 0;
    for (int f : failures) failed += f;
  }
  server.stop();
  std::sort(times.begin(), times.end());
  const double p99 = times.empty() ? 0 : times[std::min(times.size() - 1, times.size() * 99 / 100)];
  state.counters["requests_per_second"] = static_cast<double>(times.size()) / seconds;
  state.counters["p99_ms"] = p99 * 1000;
  state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2] * 1000;
  state.counters["failed"] = failed;
  state.counters["library_rows"] = kLibraryRows;
  if (failed > 0) state.SkipWithError("some requests failed");
}
BENCHMARK(BM_TorznabRequests)
    ->Args({4, 100, 0})
    ->Args({4, 100, 1})
    ->Args({4, 100, 2})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
