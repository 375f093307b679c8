// korvane-demo-sites: serves the four engine sites' result pages on a
// loopback port, and seeds the demo's torrents on its tracker there, until
// SIGINT or SIGTERM.
#include <CLI/CLI.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "demo/demo_sites.h"
#include "korvane_version.h"
#include "options/command_line_words.h"

namespace {

// The command line as given: the values that DemoOptions holds in another
// form, and the port.
struct DemoCommandLine {
  korvane::DemoOptions options;
  int port = 0;
  int hits = -1;  // -1: each engine's own count
  int latency_ms = 0;
  std::vector<std::string> engine_hits;
  std::vector<int> fail_pages, drop_pages, stall_pages;
};

void add_options(CLI::App& app, DemoCommandLine& line) {
  // The validators' own type words ("INT in [0 - 65535]") are English: the
  // option texts say the ranges instead.
  app.add_option("--port", line.port, "监听的端口；0 为任选一个空闲端口")
      ->type_name("PORT")
      ->check(CLI::Range(0, 65535).description(""));
  app.add_option("--hits", line.hits, "每个引擎对每个关键词的结果数")
      ->type_name("N")
      ->check(CLI::Validator(CLI::NonNegativeNumber).description(""));
  app.add_option("--engine-hits", line.engine_hits, "引擎 E（1 到 4）的结果数；可重复")
      ->type_name("E=N")
      ->allow_extra_args(false);
  app.add_option("--latency", line.latency_ms, "每页回答前等待的毫秒数")
      ->type_name("MS")
      ->check(CLI::Validator(CLI::NonNegativeNumber).description(""));
  app.add_option("--fail-page", line.fail_pages, "回答 HTTP 500 的页码；可重复")
      ->type_name("N")
      ->allow_extra_args(false);
  app.add_option("--drop-page", line.drop_pages, "回答中途断开的页码；可重复")
      ->type_name("N")
      ->allow_extra_args(false);
  app.add_option("--stall-page", line.stall_pages, "一直不回答、直到服务器停止的页码；可重复")
      ->type_name("N")
      ->allow_extra_args(false);
  app.add_option("--no-hits-word", line.options.no_hits_word, "含有这个词的关键词没有结果")
      ->type_name("WORD");
}

// Reads the command line into `line`; the exit status when the program
// ends here (after --help, --version or a fault of the command line).
std::optional<int> read_command_line(int argc, char** argv, DemoCommandLine& line) {
  CLI::App app{"korvane-demo-sites：在 127.0.0.1 上提供四个演示引擎站点的结果页，供演示和测试使用",
               "korvane-demo-sites"};
  korvane::use_chinese_labels(app);
  app.set_help_flag("-h,--help", "显示本帮助并退出");
  app.set_version_flag("--version", std::string("korvane-demo-sites ") + korvane::kProgramVersion,
                       "显示版本并退出");
  add_options(app, line);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::printf("korvane-demo-sites %s\n", korvane::kProgramVersion);
    return 0;
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "korvane-demo-sites: %s\n",
                 korvane::command_line_error_words(error).c_str());
    return 2;
  }
  return std::nullopt;
}

// "E=N": engine E (1 to kDemoEngineCount) gets N hits.
bool apply_engine_hits(const std::string& text, korvane::DemoOptions& options) {
  int engine = 0, hits = 0;
  char rest = 0;
  if (std::sscanf(text.c_str(), "%d=%d%c", &engine, &hits, &rest) != 2) return false;
  if (engine < 1 || engine > korvane::kDemoEngineCount || hits < 0) return false;
  options.hits[static_cast<size_t>(engine - 1)] = hits;
  return true;
}

// The values of the command line into its DemoOptions; false (and said)
// when an --engine-hits is not E=N.
bool apply_command_line(DemoCommandLine& line) {
  korvane::DemoOptions& options = line.options;
  options.swarm = true;
  if (line.hits >= 0) options.hits.fill(line.hits);
  for (const std::string& text : line.engine_hits) {
    if (!apply_engine_hits(text, options)) {
      std::fprintf(stderr,
                   "korvane-demo-sites: --engine-hits 需要 E=N，E 为 1 到 %d，N 不小于 0，"
                   "而不是“%s”\n",
                   korvane::kDemoEngineCount, text.c_str());
      return false;
    }
  }
  options.latency = std::chrono::milliseconds(line.latency_ms);
  options.fail_pages.insert(line.fail_pages.begin(), line.fail_pages.end());
  options.drop_pages.insert(line.drop_pages.begin(), line.drop_pages.end());
  options.stall_pages.insert(line.stall_pages.begin(), line.stall_pages.end());
  return true;
}

// Blocks the stop signals in this thread and every thread it starts after;
// returns them, for sigwait.
sigset_t block_stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

void print_address(const korvane::DemoSites& sites, const korvane::DemoOptions& options) {
  const std::string base = "http://" + sites.host();
  std::printf("korvane-demo-sites 正在 %s 上监听\n", sites.host().c_str());
  std::printf("引擎1: %s/list/KEYWORD-s1d-1.html（%d 个结果）\n", base.c_str(), options.hits[0]);
  std::printf("引擎2: %s/search/KEYWORD/1-1.html（%d 个结果）\n", base.c_str(), options.hits[1]);
  std::printf("引擎3: %s/search/KEYWORD_ctime_1.html（%d 个结果）\n", base.c_str(),
              options.hits[2]);
  std::printf("引擎4: %s/search?q=KEYWORD&offset=0（%d 个结果）\n", base.c_str(), options.hits[3]);
  const std::vector<korvane::DemoTorrent> torrents = sites.swarm_torrents();
  if (!torrents.empty()) {
    std::printf("tracker: %s，做种 %zu 个演示种子（每个关键词的第 3、8、13 个结果）：\n",
                sites.tracker_url().c_str(), torrents.size());
    for (const korvane::DemoTorrent& torrent : torrents) {
      std::printf("  magnet:?xt=urn:btih:%s&tr=%s\n", torrent.hash.c_str(),
                  torrent.tracker.c_str());
    }
  }
  std::printf("含有“%s”的关键词没有结果。按 Ctrl+C 停止。\n", options.no_hits_word.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  DemoCommandLine line;
  if (const std::optional<int> status = read_command_line(argc, argv, line)) return *status;
  if (!apply_command_line(line)) return 2;
  // The sites' threads start with the stop signals blocked; this one waits
  // for them.
  sigset_t signals = block_stop_signals();
  korvane::DemoSites sites;
  if (!sites.start(line.options, line.port)) {
    std::fprintf(stderr, "korvane-demo-sites: 无法在 127.0.0.1:%d 上监听\n", line.port);
    return 1;
  }
  print_address(sites, line.options);
  int signal = 0;
  sigwait(&signals, &signal);
  sites.stop();
  return 0;
}
