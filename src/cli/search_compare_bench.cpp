// A whole search of 200 pages of the demo sites, as a user runs it: the
// korvane-search process against scripts/bench/search_pages.py (five threads,
// urllib and re), each timed from start to exit with its CPU time and peak
// resident set (as peak_rss_run reports them), at 100 ms latency per page
// and at none. Our time to the first row is when the first line of -f jsonl
// reaches the pipe. The ideal for five workers is latency × (1 + ceil(pages /
// 5)) plus the pool's 10 ms pause after every task, once per round.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "demo/demo_pages.h"
#include "demo/demo_sites.h"

extern char** environ;

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPages = 200;
constexpr int kWorkers = 5;
constexpr double kPoolPauseSeconds = 0.010;
const char* const kKeyword = "电影";

struct ProcessRun {
  bool ok = false;
  double wall_seconds = 0;
  double cpu_seconds = 0;
  double peak_rss_mb = 0;
  double first_line_seconds = -1;  // when its first line of output came
  std::string output;
};

// Runs `argv` with its standard output read here, and waits for it. It is
// started through peak_rss_run, which reports its peak resident set and CPU
// time free of this process's own memory.
ProcessRun run_process(std::vector<std::string> argv) {
  ProcessRun result;
  static const std::string report =
      (std::filesystem::temp_directory_path() / "korvane_compare_bench_run.txt").string();
  argv.insert(argv.begin(), {PEAK_RSS_RUN_BIN, report});
  int fds[2];
  if (pipe(fds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto begin = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return result;
  }
  char buffer[65536];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
    if (result.first_line_seconds < 0 &&
        std::string_view(buffer, static_cast<size_t>(n)).find('\n') != std::string_view::npos) {
      result.first_line_seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    }
    result.output.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.wall_seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  std::ifstream in(report);
  double peak_kib = 0, user = 0, system = 0;
  if (!(in >> peak_kib >> user >> system)) return result;
  result.cpu_seconds = user + system;
  result.peak_rss_mb = peak_kib / 1024.0;
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

// Settings, library and history in a folder of their own; no proxy between.
void isolate_environment() {
  static const std::string home = [] {
    auto dir = std::filesystem::temp_directory_path() / "korvane_compare_bench";
    std::filesystem::create_directories(dir);
    return dir.string();
  }();
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
    setenv(name, home.c_str(), 1);
  }
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                           "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"}) {
    unsetenv(name);
  }
}

int lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Argument 0: latency in ms; argument 1: 0 for korvane-search, 1 for the
// Python script.
void BM_Search200Pages(benchmark::State& state) {
  isolate_environment();
  const int latency_ms = static_cast<int>(state.range(0));
  const bool python = state.range(1) == 1;
  DemoOptions options;
  const int hits = (kPages - 1) * kDemoRowsPerPage;
  options.hits = {hits, hits, hits};
  options.latency = std::chrono::milliseconds(latency_ms);
  DemoSites demo;
  if (!demo.start(options)) return state.SkipWithError("demo sites did not start");
  const std::string source = KORVANE_SOURCE_DIR;
  const std::vector<std::string> argv =
      python ? std::vector<std::string>{"/usr/bin/python3",
                                        "-B",
                                        source + "/scripts/bench/search_pages.py",
                                        source + "/engines/engine1.json",
                                        demo.host(),
                                        kKeyword}
             : std::vector<std::string>{
                   KORVANE_SEARCH_BIN, "--host", "1=" + demo.host(), "-e", "1", "-f", "jsonl", "-q",
                   "--no-library",     kKeyword};
  double cpu = 0, rss = 0, first_row = 0, rows = 0;
  for (auto _ : state) {
    const ProcessRun run = run_process(argv);
    if (!run.ok) {
      state.SkipWithError(("failed: " + argv[0] + " " + argv[1]).c_str());
      break;
    }
    state.SetIterationTime(run.wall_seconds);
    cpu += run.cpu_seconds;
    rss = std::max(rss, run.peak_rss_mb);
    if (python) {
      const auto report = nlohmann::json::parse(run.output, nullptr, false);
      rows = report.value("rows", 0.0);
      first_row += report.value("first_row_seconds", 0.0);
    } else {
      rows = lines(run.output);
      first_row += run.first_line_seconds;
    }
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  const int rounds = (kPages + kWorkers - 1) / kWorkers;
  state.counters["cpu_s"] = cpu / n;
  state.counters["peak_rss_mb"] = rss;
  state.counters["first_row_s"] = first_row / n;
  state.counters["rows"] = rows;
  state.counters["pages"] = kPages;
  state.counters["latency_s"] = latency_ms / 1000.0;
  state.counters["ideal_s"] = latency_ms / 1000.0 * (1 + rounds) + kPoolPauseSeconds * rounds;
  state.counters["pause_s"] = kPoolPauseSeconds * rounds;
  state.SetLabel(python ? "python" : "korvane-search");
}
BENCHMARK(BM_Search200Pages)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search200Pages)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The peak resident set of each program that does nothing: korvane-search
// --version (0), Python loading the modules of the script (1), and a program
// that only starts libcurl (2), the floor under any program fetching with it.
// Most of it is shared libraries, which a search adds nothing to.
void BM_StartMemory(benchmark::State& state) {
  const int program = static_cast<int>(state.range(0));
  const bool python = program == 1;
  std::vector<std::string> argv = {KORVANE_SEARCH_BIN, "--version"};
  if (python) {
    argv = {"/usr/bin/python3", "-c",
            "import bisect, concurrent.futures, json, re, urllib.parse, urllib.request"};
  } else if (program == 2) {
    argv = {LIBCURL_START_BIN};
  }
  double rss = 0;
  for (auto _ : state) {
    const ProcessRun run = run_process(argv);
    if (!run.ok) return state.SkipWithError(("failed: " + argv[0]).c_str());
    state.SetIterationTime(run.wall_seconds);
    rss = std::max(rss, run.peak_rss_mb);
  }
  state.counters["peak_rss_mb"] = rss;
  state.SetLabel(python ? "python" : program == 2 ? "libcurl" : "korvane-search");
}
BENCHMARK(BM_StartMemory)->Arg(0)->Arg(1)->Arg(2)->Iterations(3)->UseManualTime();

}  // namespace
}  // namespace korvane
