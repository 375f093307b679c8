// The local library at the size a long-time user reaches: searching a
// library of 1,000,000 torrents (goal: under 50 ms) and adding a search of
// 10,000 rows, ten to a page, one transaction a page as a search writes them
// (goal: under 100 ms of writer time).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "library/result_library.h"
#include "testing/made_up_rows.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr int kLibraryRows = 1000000;
constexpr int kSearchRows = 10000;
constexpr int kRowsPerPage = 10;

using testing::made_up_row;

// A folder for the benchmark's files, removed at the end (after the
// libraries in it are closed: they are made later, so they go first).
const fs::path& bench_dir() {
  static const struct Dir {
    Dir()
        : path(fs::temp_directory_path() / ("korvane_library_bench_" + std::to_string(getpid()))) {
      fs::remove_all(path);
    }
    ~Dir() { fs::remove_all(path); }
    fs::path path;
  } dir;
  return dir.path;
}

// Words of rows that are in the big library: queries that find something.
std::string words_of_row(int n, int count) {
  std::mt19937 random(7);
  ResultRow row;
  for (int i = 0; i <= n; ++i) row = made_up_row(random, i);
  std::string query;
  size_t at = 0;
  for (int w = 0; w < count; ++w) {
    const size_t end = row.name.find(' ', at);
    query += (w ? " " : "") + row.name.substr(at, end - at);
    at = end + 1;
  }
  return query;
}

// The big library, made once (a page of 1,000 rows a transaction).
ResultLibrary& big_library() {
  static std::unique_ptr<ResultLibrary> library = [] {
    std::unique_ptr<ResultLibrary> lib;
    if (!ResultLibrary::open((bench_dir() / "big.sqlite").string(), &lib)) std::abort();
    std::mt19937 random(7);
    for (int first = 0; first < kLibraryRows; first += 1000) {
      ResultTable rows;
      for (int n = first; n < first + 1000; ++n) rows.push_back(made_up_row(random, n));
      if (!lib->add_rows("k" + std::to_string(first % 500), "引擎1", rows, 1000 + first)) {
        std::abort();
      }
    }
    return lib;
  }();
  return *library;
}

void BM_OfflineSearch(benchmark::State& state, int row, int words) {
  ResultLibrary& library = big_library();
  const std::string query = words_of_row(row, words);
  state.SetLabel(query);
  size_t found = 0;
  for (auto _ : state) {
    ResultTable rows;
    if (!library.search(query, &rows)) state.SkipWithError("search failed");
    found = rows.size();
  }
  state.counters["rows_found"] = static_cast<double>(found);
  state.counters["library_rows"] = kLibraryRows;
}
// One word of a name (Chinese or Latin), then two.
BENCHMARK_CAPTURE(BM_OfflineSearch, one_word, 4242, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OfflineSearch, other_word, 777, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OfflineSearch, two_words, 123456, 2)->Unit(benchmark::kMillisecond);

// A year alone: a common word, many rows found and sorted by date.
void BM_OfflineSearchCommonWord(benchmark::State& state) {
  ResultLibrary& library = big_library();
  size_t found = 0;
  for (auto _ : state) {
    ResultTable rows;
    if (!library.search("2019", &rows)) state.SkipWithError("search failed");
    found = rows.size();
  }
  state.counters["rows_found"] = static_cast<double>(found);
}
BENCHMARK(BM_OfflineSearchCommonWord)->Unit(benchmark::kMillisecond);

void BM_AddSearch(benchmark::State& state) {
  std::mt19937 random(11);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path path = bench_dir() / ("add" + std::to_string(round++) + ".sqlite");
    std::unique_ptr<ResultLibrary> library;
    if (!ResultLibrary::open(path.string(), &library)) std::abort();
    std::vector<ResultTable> pages(kSearchRows / kRowsPerPage);
    for (int n = 0; n < kSearchRows; ++n) {
      pages[n / kRowsPerPage].push_back(made_up_row(random, n));
    }
    state.ResumeTiming();
    for (const ResultTable& page : pages) {
      if (!library->add_rows("电影", "引擎1", page, 5000)) state.SkipWithError("add failed");
    }
    if (!library->record_search("电影", 5000)) state.SkipWithError("record failed");
  }
  state.counters["rows"] = kSearchRows;
}
BENCHMARK(BM_AddSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same rows in one transaction: what the page-by-page writing costs.
void BM_AddSearchOneTransaction(benchmark::State& state) {
  std::mt19937 random(11);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path path = bench_dir() / ("one" + std::to_string(round++) + ".sqlite");
    std::unique_ptr<ResultLibrary> library;
    if (!ResultLibrary::open(path.string(), &library)) std::abort();
    ResultTable rows;
    for (int n = 0; n < kSearchRows; ++n) rows.push_back(made_up_row(random, n));
    state.ResumeTiming();
    if (!library->add_rows("电影", "引擎1", rows, 5000)) state.SkipWithError("add failed");
  }
}
BENCHMARK(BM_AddSearchOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace
}  // namespace korvane
