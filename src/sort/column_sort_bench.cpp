// Sorting a large result table by name and by size: keys and order only, as
// the sort thread does it on a snapshot; and a million size texts sorted by
// value against `LC_ALL=C sort -h` on the same texts, with how many
// neighbours each leaves out of order.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>

#include "sort/column_sort.h"

namespace korvane {
namespace {

constexpr size_t kRows = 200'000;

// Names of mixed Chinese and ASCII words and sizes in the units the sites
// print, fixed by the seed.
ResultTable make_table(size_t count) {
  static constexpr std::array<const char*, 16> kWords = {
      "阿凡达", "波士顿", "从前", "大话西游", "Episode", "1080p",  "BluRay", "x264",
      "合集",   "国语",   "中字", "Season",   "HD",      "纪录片", "动画",   "[2023]"};
  static constexpr std::array<const char*, 5> kUnits = {"B", "KB", "MB", "GB", "TB"};
  std::mt19937 random(42);
  ResultTable rows(count);
  char size[32];
  for (ResultRow& row : rows) {
    const int words = 3 + static_cast<int>(random() % 6);
    for (int w = 0; w < words; ++w) {
      if (w > 0) row.name += random() % 2 ? " " : ".";
      row.name += kWords[random() % kWords.size()];
    }
    std::snprintf(size, sizeof size, "%.2f %s", (random() % 102400) / 100.0,
                  kUnits[random() % kUnits.size()]);
    row.size = size;
    row.magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
  }
  return rows;
}

const ResultTable& table() {
  static const ResultTable rows = make_table(kRows);
  return rows;
}

void BM_SortBySize(benchmark::State& state) {
  const ResultTable& rows = table();
  for (auto _ : state) benchmark::DoNotOptimize(sorted_order(rows, kSizeColumn, true));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows.size()));
}
BENCHMARK(BM_SortBySize)->Unit(benchmark::kMillisecond);

void BM_SortByName(benchmark::State& state) {
  const ResultTable& rows = table();
  for (auto _ : state) benchmark::DoNotOptimize(sorted_order(rows, kNameColumn, true));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows.size()));
}
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond);

// The key part of the name sort: one GB18030 conversion per row.
void BM_NameKeys(benchmark::State& state) {
  const ResultTable& rows = table();
  for (auto _ : state) {
    for (const ResultRow& row : rows) benchmark::DoNotOptimize(name_sort_key(row.name));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows.size()));
}
BENCHMARK(BM_NameKeys)->Unit(benchmark::kMillisecond);

constexpr size_t kSizeTexts = 1'000'000;

// Size texts as the sites print them ("700 MB", "1.5GB", "543 B"), each with
// the byte value it stands for: a mantissa from 1 to under 1000 times a power
// of 1024, so that the order is the same whether a unit means 1000 or 1024.
struct SizeTexts {
  std::vector<std::string> texts;
  std::unordered_map<std::string, double> bytes;
};

const SizeTexts& size_texts() {
  static const SizeTexts made = [] {
    static constexpr std::array<const char*, 5> kUnits = {"B", "KB", "MB", "GB", "TB"};
    SizeTexts out;
    std::mt19937 random(7);
    char text[32];
    for (size_t i = 0; i < kSizeTexts; ++i) {
      const int unit = static_cast<int>(random() % kUnits.size());
      const int hundredths = unit == 0 ? 100 * static_cast<int>(1 + random() % 999)
                                       : static_cast<int>(100 + random() % 99900);
      const bool spaced = random() % 2 == 0;
      std::snprintf(text, sizeof text, "%d.%02d%s%s", hundredths / 100, hundredths % 100,
                    spaced ? " " : "", kUnits[unit]);
      if (unit == 0) std::snprintf(text, sizeof text, "%d%sB", hundredths / 100, spaced ? " " : "");
      out.texts.emplace_back(text);
      out.bytes.emplace(text, hundredths / 100.0 * std::pow(1024.0, unit));
    }
    return out;
  }();
  return made;
}

// Neighbours in `order` whose byte values go down.
template <typename Text>
int out_of_order(const std::vector<Text>& order) {
  const SizeTexts& sizes = size_texts();
  int wrong = 0;
  for (size_t i = 1; i < order.size(); ++i) {
    if (sizes.bytes.at(order[i]) < sizes.bytes.at(order[i - 1])) ++wrong;
  }
  return wrong;
}

void BM_SortSizeTexts(benchmark::State& state) {
  const SizeTexts& sizes = size_texts();
  ResultTable rows(sizes.texts.size());
  for (size_t i = 0; i < rows.size(); ++i) rows[i].size = sizes.texts[i];
  std::vector<size_t> order;
  for (auto _ : state) {
    order = sorted_order(rows, kSizeColumn, true);
    benchmark::DoNotOptimize(order.data());
  }
  std::vector<std::string> sorted;
  for (size_t i : order) sorted.push_back(rows[i].size);
  state.counters["out_of_order"] = out_of_order(sorted);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows.size()));
}
BENCHMARK(BM_SortSizeTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

// User and system CPU time of the child processes that ended so far.
double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The same texts, one a line, through `LC_ALL=C sort -h` (from the file to a
// file, timed from start to end of the process).
void BM_SortSizeTextsSortH(benchmark::State& state) {
  const SizeTexts& sizes = size_texts();
  const auto dir = std::filesystem::temp_directory_path();
  const auto in = dir / "korvane_sort_bench_in.txt";
  const auto out = dir / "korvane_sort_bench_out.txt";
  {
    std::ofstream file(in, std::ios::binary);
    for (const std::string& text : sizes.texts) file << text << '\n';
  }
  const std::string command = "LC_ALL=C sort -h " + in.string() + " -o " + out.string();
  double cpu_seconds = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const double cpu_before = children_cpu_seconds();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sort -h failed");
      break;
    }
    cpu_seconds += children_cpu_seconds() - cpu_before;
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
  }
  // sort runs threads of its own: its CPU time, set against ours, is the work
  // each does, whatever else this shared machine runs at the time.
  state.counters["cpu_s"] =
      cpu_seconds / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  std::vector<std::string> sorted;
  std::ifstream file(out);
  for (std::string line; std::getline(file, line);) sorted.push_back(line);
  state.counters["out_of_order"] = sorted.size() == sizes.texts.size() ? out_of_order(sorted) : -1;
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * sizes.texts.size()));
}
BENCHMARK(BM_SortSizeTextsSortH)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
}  // namespace korvane
