// Peak memory of korvane-search while a site sends every page as a 200 MiB
// body: page 1 says there are 60 hits (six pages of engine 1), so five
// workers receive oversized bodies at once. The program runs as a child
// process; its peak resident set comes from wait4. Goal: under 300 MB
// whatever the bodies hold, at the default page size limit and at the
// largest allowed (--max-page 64).
//
// Bodies: comment filler, GBK Chinese text (decoding makes it half again as
// long), short runs of white space (a gap record for each), and distinct
// result rows until the cap (the most rows a capped page can give).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/raw_http_server.h"
#include "web/text_encoding.h"

extern char** environ;

namespace korvane {
namespace {

using test_servers::RawHttpServer;

constexpr size_t kBodyBytes = size_t{200} << 20;
constexpr double kGoalMegabytes = 300;

std::string page_head() {
  return utf8_to_gbk(
      "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
      "charset=gb2312\" />\r\n</head>\r\n<body>\r\n<div class=\"tips\">共找到 60 "
      "条结果，用时 0.01 秒</div>\r\n<ul class=\"list\">\r\n");
}

std::string row(size_t n) {
  char hash[41];
  std::snprintf(hash, sizeof hash, "%040zx", n);
  const std::string name = "Ubuntu 光盘 第" + std::to_string(n) + "号";
  return utf8_to_gbk("<li>\r\n<div class=\"dt\"><a title=\"" + name +
                     "\" target=\"_blank\" href=\"/info/" + std::string(hash) + "\">" + name +
                     "</a></div>\r\n<div class=\"dd\">文件数:<span>3</span> 大小:<span>" +
                     std::to_string(n % 900 + 1) + ".5 MB</span></div>\r\n</li>\r\n");
}

// Makes the next piece of a body; `n` counts the pieces sent before.
using Filler = std::string (*)(size_t n);

std::string comment_filler(size_t) { return "<!-- " + std::string(1 << 16, 'x') + " -->"; }
std::string chinese_filler(size_t) {
  std::string text;
  for (int i = 0; i < 4096; ++i) text += "电影纪录片光盘";
  return utf8_to_gbk(text);
}
std::string space_filler(size_t) {
  std::string text;
  for (int i = 0; i < 16384; ++i) text += "a b\r\n";
  return text;
}
std::string row_filler(size_t n) {
  std::string text;
  for (size_t i = 0; i < 64; ++i) text += row(n * 64 + i);
  return text;
}

// Answers every request with a 200 MiB body until the client hangs up.
void serve(RawHttpServer::Connection& c, Filler filler) {
  while (!c.read_request().empty()) {
    if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                std::to_string(kBodyBytes) + "\r\n\r\n")) {
      return;
    }
    std::string sent = page_head();
    size_t total = 0;
    for (size_t n = 0; total < kBodyBytes; ++n) {
      if (sent.size() > kBodyBytes - total) sent.resize(kBodyBytes - total);
      if (!c.send(sent)) return;
      total += sent.size();
      sent = filler(n);
    }
  }
}

// Runs korvane-search against `host` with --max-page `max_page` (MiB; 0 for
// the default), output to /dev/null; its peak RSS in MB.
double search_peak_megabytes(const std::string& host, const std::filesystem::path& config,
                             int max_page) {
  std::vector<std::string> args = {
      KORVANE_SEARCH_BIN, "ubuntu",      "-q", "-f", "tsv", "--timeout", "60",
      "--host=1=" + host, "--no-library"};
  if (max_page > 0) args.push_back("--max-page=" + std::to_string(max_page));
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = {"XDG_CONFIG_HOME=" + config.string(),
                                       "XDG_STATE_HOME=" + config.string(), "LANG=C.UTF-8"};
  std::vector<char*> env;
  for (std::string& entry : env_text) env.push_back(entry.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  // 0: rows; 1: some pages failed (every body here is cut at the cap); 3: no
  // rows (the filler bodies).
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 2 || WEXITSTATUS(status) > 3) return -1;
  return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

void BM_SearchPeakMemory(benchmark::State& state, Filler filler, int max_page) {
  RawHttpServer server([filler](RawHttpServer::Connection& c) { serve(c, filler); });
  const auto config = std::filesystem::temp_directory_path() /
                      ("korvane_memory_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(config);
  double peak = 0;
  for (auto _ : state) {
    peak = search_peak_megabytes("127.0.0.1:" + std::to_string(server.port()), config, max_page);
  }
  std::filesystem::remove_all(config);
  if (peak < 0) {
    state.SkipWithError("korvane-search did not run its search to the end");
    return;
  }
  state.counters["peak_MB"] = peak;
  state.counters["goal_MB"] = kGoalMegabytes;
  state.SetLabel(peak < kGoalMegabytes ? "at goal" : "OVER GOAL");
}

BENCHMARK_CAPTURE(BM_SearchPeakMemory, comment_bodies, comment_filler, 0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchPeakMemory, chinese_bodies, chinese_filler, 0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchPeakMemory, white_space_bodies, space_filler, 0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchPeakMemory, row_bodies, row_filler, 0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// The largest pages allowed: every worker may take 64 MiB of a body.
BENCHMARK_CAPTURE(BM_SearchPeakMemory, comment_bodies_max_page_64, comment_filler, 64)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchPeakMemory, chinese_bodies_max_page_64, chinese_filler, 64)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchPeakMemory, white_space_bodies_max_page_64, space_filler, 64)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchPeakMemory, row_bodies_max_page_64, row_filler, 64)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
