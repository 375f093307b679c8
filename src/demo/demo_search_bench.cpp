// A whole search over loopback: probe, every page on five threads, parsing
// and de-duplication, against the demo sites with no latency; and the time
// to the first rows of a search at 100 ms latency per page.
#include <benchmark/benchmark.h>

#include <chrono>

#include "demo/demo_sites.h"
#include "engine/engine_catalogue.h"
#include "search/search_run.h"

namespace korvane {
namespace {

class CountingObserver : public SearchObserver {
 public:
  void on_rows(int, const ResultTable&) override {}
  void on_progress(const SearchProgress&) override {}
  void on_page_cap(int, int) override {}
  void on_finished(SearchOutcome, const std::string&) override {}
};

void BM_DemoSearch(benchmark::State& state) {
  DemoOptions options;
  const int hits = static_cast<int>(state.range(0));
  options.hits = {hits, hits, hits};
  DemoSites demo;
  if (!demo.start(options)) return state.SkipWithError("demo sites did not start");
  SearchEngine engine = builtin_engines()[0];
  engine.host = demo.host();
  size_t rows = 0;
  for (auto _ : state) {
    CountingObserver observer;
    SearchRun run(engine, "电影", observer);
    run.start();
    run.wait();
    rows = run.rows().size();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["pages"] = hits / 10 + 1;
}
BENCHMARK(BM_DemoSearch)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Notes when the first rows reach the observer.
class FirstRowObserver : public CountingObserver {
 public:
  void on_rows(int, const ResultTable& rows) override {
    if (!rows.empty() && first_rows == std::chrono::steady_clock::time_point{}) {
      first_rows = std::chrono::steady_clock::now();
    }
  }
  std::chrono::steady_clock::time_point first_rows{};
};

// From start() to the first rows handed to the observer, at 100 ms per page;
// "pages_after_probe" is that time in pages of latency after the probe's.
void BM_FirstRow(benchmark::State& state) {
  DemoOptions options;
  options.latency = std::chrono::milliseconds(state.range(0));
  options.hits = {199, 199, 199};  // 20 pages: four rounds of five
  DemoSites demo;
  if (!demo.start(options)) return state.SkipWithError("demo sites did not start");
  SearchEngine engine = builtin_engines()[0];
  engine.host = demo.host();
  double total = 0;
  for (auto _ : state) {
    FirstRowObserver observer;
    SearchRun run(engine, "电影", observer);
    const auto begin = std::chrono::steady_clock::now();
    run.start();
    run.wait();
    const double seconds = std::chrono::duration<double>(observer.first_rows - begin).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  const double latency = static_cast<double>(state.range(0)) / 1000.0;
  state.counters["latency_s"] = latency;
  state.counters["pages_after_probe"] =
      (total / static_cast<double>(state.iterations()) - latency) / latency;
}
BENCHMARK(BM_FirstRow)->Arg(100)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
