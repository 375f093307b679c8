// korvane-search: one search from the command line, its rows on standard
// output. Exit status: 0 the search ran to its end; 1 any other failure;
// 2 bad usage; 3 no hits or the engine unreachable; 130 interrupted.
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <optional>
#include <thread>

#include "search/output_format.h"
#include "demo/demo_sites.h"
#include "search/engine_catalogue.h"
#include "search/engine_check.h"
#include "search/engine_hosts.h"
#include "search/search_run.h"
#include "search/small_file.h"
#include "text/text_utils.h"
#include "web/web_access.h"

namespace korvane {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoHits = 3;
constexpr int kExitInterrupted = 130;

struct Options {
  std::string engine = "1";
  std::vector<std::string> hosts;
  std::vector<std::string> engine_dirs;
  std::string proxy;
  bool demo = false;
  std::string format;
  bool quiet = false;
  std::string timeout = "30";
  bool list_engines = false;
  bool check_engines = false;
  std::vector<std::string> try_engine;  // N and a page file
  std::string keyword;
};

// Reports progress on standard error while it is a terminal; remembers how
// the search ended.
class CliObserver : public SearchObserver {
 public:
  explicit CliObserver(bool show_progress) : show_progress_(show_progress) {}

  void on_rows(int, const ResultTable&) override {}
  void on_progress(const SearchProgress& p) override {
    if (!show_progress_ || p.pages_total == 0) return;
    std::fprintf(stderr, "\r页 %d/%d · %d 条\x1b[K", p.pages_done, p.pages_total, p.rows);
    std::fflush(stderr);
  }
  void on_page_cap(int wanted, int fetched) override {
    std::fprintf(stderr, "结果共 %d 页，超过上限，只取前 %d 页\n", wanted, fetched);
  }
  void on_finished(SearchOutcome outcome, const std::string& probe_status) override {
    if (show_progress_) std::fputs("\r\x1b[K", stderr);
    outcome_ = outcome;
    probe_status_ = probe_status;
  }

  SearchOutcome outcome() const { return outcome_; }
  const std::string& probe_status() const { return probe_status_; }

 private:
  const bool show_progress_;
  SearchOutcome outcome_ = SearchOutcome::kFinished;
  std::string probe_status_;
};

int terminal_columns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 0;
}

int usage_error(const std::string& message) {
  std::cerr << "korvane-search: " << message << "\n运行 korvane-search --help 查看用法\n";
  return kExitUsage;
}

// Cancels `run` on SIGINT or SIGTERM. The signals are blocked in every
// thread and taken here with sigwait, so no handler runs in a signal context.
class InterruptWatch {
 public:
  InterruptWatch() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  }
  void watch(SearchRun& run) {
    thread_ = std::thread([this, &run] {
      int signal = 0;
      sigwait(&signals_, &signal);
      if (signal != SIGUSR1) {
        interrupted_ = true;
        run.cancel();
      }
    });
  }
  // Ends the watch; call before `run` goes away.
  void finish() {
    if (!thread_.joinable()) return;
    pthread_kill(thread_.native_handle(), SIGUSR1);
    thread_.join();
  }
  bool interrupted() const { return interrupted_; }

 private:
  sigset_t signals_;
  std::thread thread_;
  std::atomic<bool> interrupted_{false};
};

// Engine number, label, host and definition file, one engine a line.
int list_engines(const EngineCatalogue& engines) {
  for (size_t i = 0; i < engines.size(); ++i) {
    const SearchEngine& e = engines[i];
    std::cout << i + 1 << '\t' << e.label << '\t' << e.scheme << "://" << e.host
              << (is_placeholder_host(e.host) ? "（未设置）" : "") << '\t' << e.source << '\n';
  }
  return 0;
}

// Every engine's samples: one line per engine; 0 only when none failed.
int check_engines(const EngineCatalogue& engines) {
  int failed = 0;
  for (const SearchEngine& engine : engines) {
    if (engine.samples.empty()) {
      std::cout << engine.label << ": 没有样本页，未检查\n";
      continue;
    }
    const std::vector<std::string> differences = check_engine_samples(engine);
    if (differences.empty()) {
      std::cout << engine.label << ": 通过（" << engine.samples.size() << " 个样本页）\n";
      continue;
    }
    ++failed;
    std::cout << engine.label << ": 未通过\n";
    for (const std::string& line : differences) std::cout << "  " << printable(line) << '\n';
  }
  std::cout.flush();
  if (!std::cout) return kExitFailure;
  return failed == 0 ? 0 : kExitFailure;
}

// One saved page read as a search reads its first page.
int try_engine(const SearchEngine& engine, const std::string& path, const std::string& keyword) {
  std::string bytes;
  if (Status status = read_small_file(path, kDefaultMaxBodyBytes, bytes); !status) {
    std::cerr << "korvane-search: " << status.message() << '\n';
    return kExitFailure;
  }
  const FirstPageReading reading = read_first_page_bytes(engine, keyword, bytes);
  std::cout << "引擎: " << engine.label << "（" << engine.source << "）\n";
  if (reading.count.found) {
    std::cout << "读出的数: " << reading.count.number << '\n';
  } else {
    std::cout << "读出的数: 没有找到计数标记\n";
    if (engine.start_marker.find("{keyword}") != std::string::npos && keyword.empty()) {
      std::cout << "  （计数标记含有 {keyword}：请在页面文件之后给出搜索词）\n";
    }
  }
  std::cout << "将抓取的页数: " << reading.pages << '\n';
  std::cout << "解析出的行: " << reading.rows.size() << '\n';
  write_rows(std::cout, reading.rows, OutputFormat::kTsv, 0, false);
  const size_t rows = reading.rows.size();
  if (rows == 0) {
    std::cout << "警告: 表达式没有匹配到任何一行\n";
  } else if (reading.rows_without_size > 0 || reading.rows_without_hash > 0) {
    std::cout << "警告: 名称、大小和哈希没有对齐：" << reading.rows_without_size << " 行没有大小，"
              << reading.rows_without_hash << " 行没有哈希\n";
  }
  std::cout.flush();
  return std::cout ? 0 : kExitFailure;
}

int search(const Options& options, int timeout, const std::string& proxy, EngineCatalogue engines,
           InterruptWatch& interrupts) {
  const SearchEngine* engine = find_engine(engines, options.engine);
  if (is_placeholder_host(engine->host)) {
    std::cerr << engine->label << " 还没有设置站点地址（" << engine->host << "）。\n"
              << "用 --host N=主机名[:端口] 指定，或写入 " << settings_path()
              << "；想先看看效果，可以用 --demo。\n";
    return kExitNoHits;
  }
  const bool stdout_terminal = isatty(STDOUT_FILENO);
  OutputFormat format = stdout_terminal ? OutputFormat::kTable : OutputFormat::kTsv;
  if (!options.format.empty()) format = *parse_output_format(options.format);

  SearchOptions search_options;
  search_options.page_timeout_seconds = timeout;
  search_options.probe_timeout_seconds = std::min(timeout, 10);

  CliObserver observer(!options.quiet && isatty(STDERR_FILENO));
  SearchRun run(*engine, options.keyword, observer, search_options, web_page_fetcher(proxy));
  interrupts.watch(run);
  run.start();
  run.wait();
  interrupts.finish();

  if (observer.outcome() == SearchOutcome::kNoHits) {
    std::cerr << no_hits_message(engine->label, "\n") << '\n';
    if (!observer.probe_status().empty())
      std::cerr << "(" << printable(observer.probe_status()) << ")\n";
    return kExitNoHits;
  }
  write_rows(std::cout, run.rows(), format, stdout_terminal ? terminal_columns() : 0,
             stdout_terminal);
  std::cout.flush();
  if (!std::cout) return kExitFailure;
  return interrupts.interrupted() ? kExitInterrupted : 0;
}

// CLI11's failures in the user's language. Its messages name the option
// before a colon ("--try-engine: ...") or list the unexpected arguments after
// one.
std::string usage_text(const CLI::Error& error) {
  const std::string what = error.what();
  const size_t colon = what.find(':');
  const std::string before = what.substr(0, colon);
  const std::string after = colon == std::string::npos ? "" : what.substr(colon + 1);
  if (dynamic_cast<const CLI::ExtrasError*>(&error)) return "多余的参数或不认识的选项：" + after;
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error))
    return "选项 " + before + " 的值的个数不对";
  if (dynamic_cast<const CLI::RequiredError*>(&error)) return "缺少必需的选项 " + before;
  return "命令行有误：" + what;
}

int run_cli(int argc, char** argv) {
  // Before any thread starts (the demo sites' among them), so that every
  // thread inherits the blocked signals and only the watch takes them.
  InterruptWatch interrupts;
  Options options;
  CLI::App app{"korvane-search: 搜索 BitTorrent 索引站点，列出名称、大小和磁力链接"};
  app.option_defaults()->group("选项");
  app.get_formatter()->label("OPTIONS", "选项");
  app.get_formatter()->label("Options", "选项");
  app.get_formatter()->label("POSITIONALS", "参数");
  app.get_formatter()->label("Positionals", "参数");
  app.get_formatter()->label("Usage", "用法");
  app.get_formatter()->label("REQUIRED", "必需");
  app.get_formatter()->label("TEXT", "文本");
  app.get_formatter()->label("INT", "整数");
  app.set_help_flag("-h,--help", "显示本帮助并退出");
  app.add_option("-e,--engine", options.engine, "引擎的编号或名称（--list-engines 列出全部）")
      ->type_name("N")
      ->capture_default_str();
  app.add_option("--host", options.hosts, "引擎 N 的主机名，可带 :端口；可重复")
      ->type_name("N=HOST");
  app.add_option("--engines-dir", options.engine_dirs, "再从这个文件夹读取引擎定义；可重复")
      ->type_name("DIR");
  app.add_option("--proxy", options.proxy,
                 "搜索所用的代理（http://、https:// 或 socks5://主机:端口）")
      ->type_name("URL");
  app.add_flag("--demo", options.demo, "在本机启动演示站点并搜索它们");
  app.add_option("-f,--format", options.format,
                 "table（终端上的默认）、json、jsonl、tsv（否则的默认）、csv 或 "
                 "magnet（只列出格式正确的链接）")
      ->type_name("F");
  app.add_flag("-q,--quiet", options.quiet, "不在标准错误上显示进度");
  app.add_option("--timeout", options.timeout, "每页请求的超时秒数，1 到 3600（第一页最多 10 秒）")
      ->type_name("S")
      ->capture_default_str();
  app.add_flag("--list-engines", options.list_engines, "列出全部引擎：编号、名称、主机和定义文件");
  app.add_flag("--check-engines", options.check_engines, "用样本页检查每个引擎是否仍然适用");
  app.add_option("--try-engine", options.try_engine,
                 "把保存下来的页面当作引擎 N 的第一页来读，显示读出的结果")
      ->expected(2)
      ->allow_extra_args(false)
      ->type_name("N PAGE.html");
  app.set_version_flag("--version", "korvane-search 2.3", "显示版本并退出");
  app.add_option("keyword", options.keyword, "要搜索的关键词")->type_name("");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::cout << "korvane-search 2.3\n";
    return 0;
  } catch (const CLI::ParseError& error) {
    return usage_error(usage_text(error));
  }

  LoadedEngines loaded = load_engines(options.engine_dirs, user_config_dir());
  for (const std::string& problem : loaded.problems) {
    std::cerr << "korvane-search: " << printable(problem) << '\n';
  }
  EngineCatalogue& engines = loaded.engines;
  HostOverrides hosts;
  for (const std::string& host : options.hosts) {
    if (!parse_host_override(host, static_cast<int>(engines.size()), hosts)) {
      return usage_error("--host 需要 N=HOST[:PORT]（N 为 1 到 " + std::to_string(engines.size()) +
                         "），而不是 \"" + host + "\"");
    }
  }
  const int timeout = read_integer(options.timeout);
  if (options.timeout.find_first_not_of("0123456789") != std::string::npos || timeout < 1 ||
      timeout > 3600) {
    return usage_error("--timeout 需要 1 到 3600 之间的秒数，而不是 \"" + options.timeout + "\"");
  }
  if (!is_valid_proxy(options.proxy)) {
    return usage_error("--proxy 需要 http://、https:// 或 socks5:// 开头的代理地址，而不是 \"" +
                       options.proxy + "\"");
  }
  const std::string proxy = options.proxy.empty() ? loaded.proxy : options.proxy;
  if (options.list_engines || options.check_engines) {
    apply_host_overrides(engines, hosts);
    return options.list_engines ? list_engines(engines) : check_engines(engines);
  }
  if (!options.try_engine.empty()) {
    const SearchEngine* engine = find_engine(engines, options.try_engine[0]);
    if (engine == nullptr) return usage_error("没有引擎 \"" + options.try_engine[0] + "\"");
    return try_engine(*engine, options.try_engine[1], options.keyword);
  }

  if (!find_engine(engines, options.engine)) {
    return usage_error("没有引擎 \"" + options.engine + "\"：请选 1 到 " +
                       std::to_string(engines.size()) + " 或引擎的名称（--list-engines 列出全部）");
  }
  if (!options.format.empty() && !parse_output_format(options.format)) {
    return usage_error("不认识的格式 \"" + options.format +
                       "\"：table、json、jsonl、tsv、csv 或 magnet");
  }
  if (options.keyword.find_first_not_of(" \t\r\n") == std::string::npos) {
    return usage_error("关键词不能为空");
  }
  if (printable(options.keyword) != options.keyword) {
    return usage_error("关键词含有控制字符或无效的 UTF-8 字节");
  }

  std::optional<DemoSites> demo;
  if (options.demo) {
    demo.emplace();
    if (!demo->start(DemoOptions{})) {
      std::cerr << "korvane-search: 演示站点无法启动\n";
      return kExitFailure;
    }
    // The demo plays the built-in engines' sites.
    for (size_t i = 0; i < engines.size(); ++i) {
      if (engines[i].source.starts_with(kBuiltinSource)) {
        hosts.try_emplace(static_cast<int>(i) + 1, demo->host());
      }
    }
  }
  apply_host_overrides(engines, hosts);
  return search(options, timeout, proxy, std::move(engines), interrupts);
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) { return korvane::run_cli(argc, argv); }
