// korvane-search: one search from the command line, its rows on standard
// output. Exit status: 0 the search ran to its end; 1 any other failure;
// 2 bad usage; 3 no engine gave a row; 4 no engine chosen has its site set
// up; 130 after SIGINT, 143 after SIGTERM; 141 when the reader of standard
// output went away (as a filter killed by SIGPIPE ends).
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_set>

#include "demo/demo_sites.h"
#include "korvane_version.h"
#include "library/library_writer.h"
#include "library/result_library.h"
#include "search/engine_catalogue.h"
#include "search/engine_check.h"
#include "search/engine_hosts.h"
#include "search/host_memory.h"
#include "search/info_hash.h"
#include "search/output_format.h"
#include "search/row_filter.h"
#include "search/row_merger.h"
#include "search/search_run.h"
#include "search/small_file.h"
#include "search/user_settings.h"
#include "text/size_text.h"
#include "text/text_utils.h"
#include "web/web_access.h"

namespace korvane {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoHits = 3;
constexpr int kExitNotSetUp = 4;
constexpr int kExitOutputClosed = 128 + SIGPIPE;

// The exit statuses, for --help.
constexpr const char* kExitStatusHelp =
    "退出状态：\n"
    "  0    搜索完成\n"
    "  1    其他错误\n"
    "  2    命令行有误\n"
    "  3    没有任何引擎找到结果\n"
    "  4    所选引擎都还没有设置站点地址\n"
    "  130  被 Ctrl+C（SIGINT）中止；143 被 SIGTERM 中止\n"
    "  141  读取输出的程序已退出（如 | head）\n";

// Set once a write to standard output failed because its reader went away.
std::atomic<bool> output_closed{false};

// Whether standard output failed because its reader went away; `error` is
// the errno of the failure just seen (which later calls may have replaced:
// a pipe whose reader is gone also polls as an error).
bool note_output_closed(int error) {
  pollfd out{STDOUT_FILENO, 0, 0};
  const bool gone = poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
  if (error == EPIPE || gone) output_closed = true;
  return output_closed;
}
struct Options {
  std::string engine = "1";
  std::vector<std::string> hosts;
  std::vector<std::string> engine_dirs;
  std::string proxy;
  bool demo = false;
  std::string format;
  bool quiet = false;
  std::string timeout = "30";
  std::string max_page = "8";  // MiB
  std::string max_next_pages;  // "" for each engine's own cap
  bool list_engines = false;
  bool check_engines = false;
  std::vector<std::string> try_engine;  // N and a page file
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  std::string min_size;
  std::string max_size;
  bool health = false;
  bool offline = false;
  bool no_library = false;
  bool clear_library = false;
  std::string keyword;
};

// The progress of every engine of a search, on one line of standard error
// while it is a terminal: pages of all engines, rows without repeats.
class ProgressLine {
 public:
  ProgressLine(size_t engines, bool show) : pages_(engines), show_(show) {}

  void rows(const ResultTable& rows) {
    if (!show_) return;
    std::lock_guard lock(mutex_);
    for (const ResultRow& row : rows) fresh_rows_ += first_of_its_key(keys_, row) ? 1 : 0;
  }
  void progress(size_t engine, const SearchProgress& p) {
    std::lock_guard lock(mutex_);
    pages_[engine] = p;
    if (!show_) return;
    int done = 0, total = 0;
    for (const SearchProgress& each : pages_) {
      done += each.pages_done;
      total += each.pages_total;
    }
    if (total == 0) return;
    std::fprintf(stderr, "\r页 %d/%d · %zu 条\x1b[K", done, total, fresh_rows_);
    std::fflush(stderr);
  }
  void clear() {
    std::lock_guard lock(mutex_);
    if (show_) std::fputs("\r\x1b[K", stderr);
  }

 private:
  std::mutex mutex_;
  std::vector<SearchProgress> pages_;
  std::unordered_set<std::string> keys_;
  size_t fresh_rows_ = 0;  // rows without repeats, those without a hash each
  const bool show_;
};

// One engine's search reporting to the shared progress line.
// With -f jsonl and one engine, rows go out while the search runs: a page's
// rows as soon as every page before it is done, each torrent once (the first
// time it comes), filtered; so the output is what the end of the search would
// print, in the same order. Called on the search's threads.
class RowStream {
 public:
  // `closed` is called (once, on a search thread) when standard output's
  // reader has gone away; nothing more is written then.
  RowStream(const RowFilter& filter, std::function<void()> closed)
      : filter_(filter), closed_(std::move(closed)) {}

  void page_rows(int page, const ResultTable& rows) {
    std::lock_guard lock(mutex_);
    ResultTable& pending = pending_[page];
    pending.insert(pending.end(), rows.begin(), rows.end());
  }
  void page_done(int page) {
    std::lock_guard lock(mutex_);
    done_.insert(page);
    while (done_.contains(next_)) {
      write(next_);
      done_.erase(next_);
      ++next_;
    }
  }
  // The pages that came after a page that never did (a cancelled search).
  void write_rest() {
    std::lock_guard lock(mutex_);
    while (!pending_.empty()) write(pending_.begin()->first);
  }
  // Torrents met so far, before filtering.
  size_t rows_seen() {
    std::lock_guard lock(mutex_);
    return rows_seen_;
  }

 private:
  void write(int page) {
    auto it = pending_.find(page);
    if (it == pending_.end()) return;
    ResultTable rows;
    for (ResultRow& row : it->second) {
      if (!first_of_its_key(seen_, row)) continue;
      ++rows_seen_;
      if (filter_.matches(row)) rows.push_back(std::move(row));
    }
    pending_.erase(it);
    if (gone_) return;
    write_rows(std::cout, rows, OutputFormat::kJsonl, 0, false);
    std::cout.flush();
    if (!std::cout && note_output_closed(errno)) {
      gone_ = true;
      closed_();
    }
  }

  const RowFilter& filter_;
  const std::function<void()> closed_;
  bool gone_ = false;  // the reader went away
  std::mutex mutex_;
  std::map<int, ResultTable> pending_;
  std::set<int> done_;
  int next_ = 1;
  std::unordered_set<std::string> seen_;
  size_t rows_seen_ = 0;
};

// Each page's rows also go to the library, when there is one, and to the
// row stream, when there is one.
class CliObserver : public SearchObserver {
 public:
  CliObserver(ProgressLine& line, size_t engine, std::string label, LibraryWriter* library,
              std::string keyword, RowStream* stream)
      : line_(line),
        engine_(engine),
        label_(std::move(label)),
        library_(library),
        keyword_(std::move(keyword)),
        stream_(stream) {}

  void on_rows(int page, const ResultTable& rows) override {
    line_.rows(rows);
    if (library_ != nullptr) library_->add(keyword_, label_, rows);
    if (stream_ != nullptr) stream_->page_rows(page, rows);
  }
  void on_page_done(int page) override {
    if (stream_ != nullptr) stream_->page_done(page);
  }
  void on_progress(const SearchProgress& p) override { line_.progress(engine_, p); }
  void on_page_cap(int wanted, int fetched) override {
    std::fprintf(stderr, "%s: 结果共 %d 页，超过上限，只取前 %d 页\n", label_.c_str(), wanted,
                 fetched);
  }
  void on_finished(SearchOutcome outcome, const std::string&) override { outcome_ = outcome; }

  SearchOutcome outcome() const { return outcome_; }

 private:
  ProgressLine& line_;
  const size_t engine_;
  const std::string label_;
  LibraryWriter* const library_;
  const std::string keyword_;
  RowStream* const stream_;
  std::atomic<SearchOutcome> outcome_{SearchOutcome::kFinished};
};

// Flushes standard output; a failed write (a full disk) is said and gives
// kExitFailure; a reader that went away ends the program quietly, as it ends
// a filter, with kExitOutputClosed; else `status`.
int output_status(int status) {
  std::cout.flush();
  if (std::cout) return status;
  const int error = errno;
  if (note_output_closed(error)) return kExitOutputClosed;
  const std::string why = error == ENOSPC ? "磁盘已满" : std::strerror(error);
  std::cerr << "korvane-search: 结果没能写出（" << why << "）\n";
  return kExitFailure;
}

int terminal_columns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 0;
}

int usage_error(const std::string& message) {
  std::cerr << "korvane-search: " << message << "\n运行 korvane-search --help 查看用法\n";
  return kExitUsage;
}

// Calls the cancel routine on SIGINT or SIGTERM, or when standard output's
// reader has gone away (output_closed()). The signals are blocked in every
// thread and taken here with sigwait, so no handler runs in a signal context.
// A write to a closed pipe fails with EPIPE instead of killing the program,
// so that the library is still finished.
class InterruptWatch {
 public:
  InterruptWatch() {
    signal(SIGPIPE, SIG_IGN);
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGUSR1);
    sigaddset(&signals_, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  }
  void watch(std::function<void()> cancel) {
    thread_ = std::thread([this, cancel = std::move(cancel)] {
      int signal = 0;
      sigwait(&signals_, &signal);
      if (signal == SIGUSR2) {
        cancel();
      } else if (signal != SIGUSR1) {
        signal_ = signal;
        interrupted_ = true;
        cancel();
      }
    });
  }
  // Cancels the search from the watch's thread (any thread may call this,
  // once, while the watch runs): no one reads its rows any more.
  void output_closed() { pthread_kill(thread_.native_handle(), SIGUSR2); }
  // Ends the watch; call before what the cancel routine touches goes away.
  void finish() {
    if (!thread_.joinable()) return;
    pthread_kill(thread_.native_handle(), SIGUSR1);
    thread_.join();
  }
  bool interrupted() const { return interrupted_; }
  // The exit status after the signal taken: 130 for SIGINT, 143 for SIGTERM.
  int exit_status() const { return 128 + signal_.load(); }

 private:
  sigset_t signals_;
  std::thread thread_;
  std::atomic<bool> interrupted_{false};
  std::atomic<int> signal_{SIGINT};
};

// Engine number, label, host (and mirrors) and definition file, one engine a
// line.
int list_engines(const EngineCatalogue& engines) {
  for (size_t i = 0; i < engines.size(); ++i) {
    const SearchEngine& e = engines[i];
    std::cout << i + 1 << '\t' << e.label << '\t' << e.scheme << "://" << e.host
              << (is_placeholder_host(e.host) ? "（未设置）" : "") << mirrors_text(e) << '\t'
              << e.source << '\n';
  }
  return output_status(0);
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
  return output_status(failed == 0 ? 0 : kExitFailure);
}

// One saved page read as a search reads its first page.
int try_engine(const SearchEngine& engine, const std::string& path, const std::string& keyword) {
  std::string bytes;
  if (Status status = read_small_file(path, kDefaultMaxBodyBytes, bytes); !status) {
    std::cerr << "korvane-search: " << status.message() << '\n';
    return kExitFailure;
  }
  // A saved page has lost the header that told its charset; one that
  // declares none and is well-formed UTF-8 was most likely sent as UTF-8.
  const FirstPageReading reading = read_first_page_bytes(
      engine, keyword, bytes, is_valid_utf8(bytes) ? "text/html; charset=utf-8" : "");
  std::cout << "引擎: " << engine.label << "（" << engine.source << "）\n";
  const bool follows_links = reading.count.number <= 0 && engine.next_pattern >= 0;
  if (reading.count.found) {
    std::cout << "读出的数: " << reading.count.number << '\n';
  } else if (engine.start_marker.empty() && engine.count_pattern < 0) {
    std::cout << "读出的数: 无（此引擎不读总数）\n";
  } else {
    std::cout << "读出的数: 没有找到计数\n";
    if (engine.start_marker.find("{keyword}") != std::string::npos && keyword.empty()) {
      std::cout << "  （计数标记含有 {keyword}：请在页面文件之后给出搜索词）\n";
    }
  }
  constexpr int kAddressesShown = 5;
  const std::vector<std::string> addresses =
      planned_addresses(engine, keyword, reading, kAddressesShown);
  if (follows_links) {
    std::cout << "将抓取的页数: 按“下一页”链接逐页抓取，最多 " << engine.max_linked_pages
              << " 页\n";
    std::cout << "  第 1 页: " << addresses[0] << '\n';
    if (addresses.size() > 1) {
      std::cout << "  下一页: " << addresses[1] << '\n';
    } else {
      std::cout << "  下一页: 没有找到" << (reading.next_link.empty() ? "" : "可用的") << "链接"
                << (reading.next_link.empty() ? "" : "（" + reading.next_link + "）") << '\n';
    }
  } else {
    std::cout << "将抓取的页数: " << reading.pages << '\n';
    for (size_t i = 0; i < addresses.size(); ++i) {
      std::cout << "  第 " << i + 1 << " 页: " << addresses[i] << '\n';
    }
    if (reading.pages > kAddressesShown) {
      std::cout << "  …… 第 " << reading.pages
                << " 页: " << page_address(engine, keyword, reading.pages) << '\n';
    }
  }
  std::cout << "解析出的行: " << reading.rows.size() << '\n';
  write_rows(std::cout, reading.rows, OutputFormat::kTsv, 0, false);
  if (!engine.extras.empty() && !reading.rows.empty()) {
    std::cout << "其他字段:\n";
    for (size_t i = 0; i < reading.rows.size(); ++i) {
      std::cout << "  第 " << i + 1 << " 行:";
      for (const auto& [key, value] : reading.rows[i].extras) {
        std::cout << ' ' << key << "=\"" << printable(value) << '"';
      }
      std::cout << '\n';
    }
  }
  const size_t rows = reading.rows.size();
  if (rows == 0) {
    std::cout << "警告: 表达式没有匹配到任何一行\n";
  } else if (reading.rows_without_size > 0 || reading.rows_without_hash > 0) {
    std::cout << "警告: 名称、大小和哈希没有对齐：" << reading.rows_without_size << " 行没有大小，"
              << reading.rows_without_hash << " 行没有哈希\n";
  }
  return output_status(0);
}

// The engines `choice` names: "all" (or "全部"), or numbers and labels
// separated by commas. Nothing, with `error` set, for an unknown one.
std::optional<std::vector<size_t>> choose_engines(const EngineCatalogue& engines,
                                                  const std::string& choice, std::string& error) {
  std::vector<size_t> chosen;
  if (choice == "all" || choice == "全部" || choice == "全部引擎") {
    for (size_t i = 0; i < engines.size(); ++i) chosen.push_back(i);
    return chosen;
  }
  size_t at = 0;
  while (at <= choice.size()) {
    const size_t comma = std::min(choice.find(',', at), choice.size());
    const std::string one = choice.substr(at, comma - at);
    const SearchEngine* engine = find_engine(engines, one);
    if (engine == nullptr) {
      error = "没有引擎 \"" + one + "\"：请选 1 到 " + std::to_string(engines.size()) +
              "、引擎的名称、all，或用逗号分开的几个（--list-engines 列出全部）";
      return std::nullopt;
    }
    const size_t index = static_cast<size_t>(engine - engines.data());
    if (std::find(chosen.begin(), chosen.end(), index) == chosen.end()) chosen.push_back(index);
    at = comma + 1;
  }
  return chosen;
}

void print_set_up_hint(const SearchEngine& engine) {
  std::cerr << engine.label << " 还没有设置站点地址（" << engine.host << "）。\n"
            << "用 --host N=主机名[:端口] 指定，或写入 " << settings_path()
            << "；想先看看效果，可以用 --demo。\n";
}

// The library that this search's rows go to; none with --no-library, with
// the settings' "library": false, or for the demo sites. A library that
// cannot be used is said once and the search goes on without it.
std::unique_ptr<LibraryWriter> open_library_writer(const Options& options,
                                                   const LoadedEngines& loaded) {
  if (options.no_library || !loaded.library || options.demo) return nullptr;
  std::unique_ptr<ResultLibrary> library;
  if (Status s = ResultLibrary::open(library_path(), &library); !s) {
    std::cerr << "korvane-search: " << printable(s.message()) << "；这次的结果不存入本地库\n";
    return nullptr;
  }
  return std::make_unique<LibraryWriter>(std::move(library));
}

void write_result(const Options& options, const ResultTable& rows,
                  const std::vector<EngineHealth>& health, OutputFormat format,
                  bool stdout_terminal, bool with_sources) {
  if (options.health) {
    write_rows_and_health(std::cout, rows, health, with_sources);
  } else {
    write_rows(std::cout, rows, format, stdout_terminal ? terminal_columns() : 0, stdout_terminal,
               with_sources);
  }
}

// Each engine's health on standard error (not with --quiet or --health): in
// aligned columns on a terminal, else a line per engine with tabs.
void write_health_table(const Options& options, const std::vector<EngineHealth>& health) {
  if (options.quiet || options.health) return;
  const std::string table = health_table(health);
  std::cerr << (isatty(STDERR_FILENO) ? aligned_columns(table) : table);
}

OutputFormat output_format(const Options& options, bool stdout_terminal) {
  if (!options.format.empty()) return *parse_output_format(options.format);
  return stdout_terminal ? OutputFormat::kTable : OutputFormat::kTsv;
}

int clear_library() {
  std::unique_ptr<ResultLibrary> library;
  Status s = ResultLibrary::open(library_path(), &library);
  if (s) s = library->clear();
  if (!s) {
    std::cerr << "korvane-search: " << printable(s.message()) << '\n';
    return kExitFailure;
  }
  std::cerr << "本地库已清空：" << library_path() << '\n';
  return 0;
}

// --offline: the library instead of the sites, the same output and filters.
int offline_search(const Options& options, const RowFilter& filter) {
  std::unique_ptr<ResultLibrary> library;
  if (Status s = ResultLibrary::open(library_path(), &library); !s) {
    std::cerr << "korvane-search: " << printable(s.message()) << '\n';
    return kExitFailure;
  }
  ResultTable rows;
  if (Status s = library->search(options.keyword, &rows); !s) {
    std::cerr << "korvane-search: " << printable(s.message()) << '\n';
    return kExitFailure;
  }
  std::erase_if(rows, [&filter](const ResultRow& row) { return !filter.matches(row); });
  if (rows.empty()) {
    std::cerr << "本地库中没有找到相关的结果\n";
    return kExitNoHits;
  }
  const bool stdout_terminal = isatty(STDOUT_FILENO);
  write_result(options, rows, {}, output_format(options, stdout_terminal), stdout_terminal, true);
  return output_status(0);
}

// Keeps, for the next search, the host each engine's first page came from
// (HostMemory::note_answer); a memory that cannot be written is said once.
void remember_answering_hosts(HostMemory& memory,
                              const std::vector<std::unique_ptr<SearchRun>>& runs) {
  for (const auto& run : runs) {
    if (Status s = memory.note_answer(run->engine(), run->answered_host()); !s) {
      std::cerr << "korvane-search: " << printable(s.message()) << '\n';
      return;
    }
  }
}

int search(const Options& options, const RowFilter& filter, const SearchOptions& search_options,
           const std::string& proxy, const EngineCatalogue& engines, std::vector<size_t> chosen,
           LibraryWriter* library, long long library_max_rows, InterruptWatch& interrupts) {
  // Engines whose site is not set up are left out, and said so.
  std::vector<size_t> ready;
  for (size_t index : chosen) {
    if (!is_placeholder_host(engines[index].host)) {
      ready.push_back(index);
    } else if (chosen.size() > 1) {
      std::cerr << engines[index].label << " 还没有设置站点地址，已跳过\n";
    }
  }
  if (ready.empty()) {
    print_set_up_hint(engines[chosen.front()]);
    return kExitNotSetUp;
  }
  const bool several = chosen.size() > 1;
  const bool stdout_terminal = isatty(STDOUT_FILENO);
  const OutputFormat format = output_format(options, stdout_terminal);

  // With -f jsonl rows go out as the search goes; a merged list of several
  // engines waits for all of them, since a row's sources may still grow.
  std::unique_ptr<RowStream> stream;
  if (format == OutputFormat::kJsonl && !several) {
    stream = std::make_unique<RowStream>(filter, [&interrupts] { interrupts.output_closed(); });
  }
  // What the stream wrote is all there is to say: the search need not keep
  // its rows for the end.
  SearchOptions run_options = search_options;
  if (stream) run_options.keep_rows = false;

  // Every engine at once, each with its own probe and pool.
  ProgressLine line(ready.size(), !options.quiet && isatty(STDERR_FILENO));
  std::vector<std::unique_ptr<CliObserver>> observers;
  std::vector<std::unique_ptr<SearchRun>> runs;
  const PageFetcher fetcher = web_page_fetcher(proxy);
  // The host that answered the last search is tried first; the demo's are
  // never remembered.
  HostMemory memory(options.demo ? "" : host_memory_path());
  if (!memory.problem().empty())
    std::cerr << "korvane-search: " << printable(memory.problem()) << '\n';
  for (size_t i = 0; i < ready.size(); ++i) {
    const SearchEngine& engine = engines[ready[i]];
    observers.push_back(std::make_unique<CliObserver>(line, i, engine.label, library,
                                                      options.keyword, stream.get()));
    runs.push_back(std::make_unique<SearchRun>(memory.ordered(engine), options.keyword,
                                               *observers.back(), run_options, fetcher));
  }
  interrupts.watch([&runs] {
    for (auto& run : runs) run->cancel();
  });
  for (auto& run : runs) run->start();
  for (auto& run : runs) run->wait();
  interrupts.finish();
  line.clear();
  remember_answering_hosts(memory, runs);
  if (stream) stream->write_rest();
  if (library != nullptr) {
    library->finish_search(options.keyword, library_max_rows);
    library->flush();
    if (Status s = library->status(); !s) {
      std::cerr << "korvane-search: " << printable(s.message())
                << "；这次的结果未能全部存入本地库\n";
    }
  }

  std::vector<EngineHealth> health;
  std::vector<std::string> labels;
  for (auto& run : runs) {
    health.push_back(run->health());
    labels.push_back(run->engine().label);
  }
  // Engine by engine, each in page order: the same sites give the same list.
  RowMerger merger(labels);
  for (size_t i = 0; i < runs.size(); ++i) merger.add(i, runs[i]->take_rows());
  ResultTable rows = merger.take_rows();
  if (!several) {
    for (ResultRow& row : rows) row.sources.clear();
  }
  if (output_closed) return kExitOutputClosed;
  const bool found = stream ? stream->rows_seen() > 0 : !rows.empty();
  if (!found && !interrupts.interrupted()) {
    write_health_table(options, health);
    std::cerr << no_rows_message(health, "\n") << '\n';
    return kExitNoHits;
  }
  std::erase_if(rows, [&filter](const ResultRow& row) { return !filter.matches(row); });
  if (!stream) write_result(options, rows, health, format, stdout_terminal, several);
  const int status = output_status(interrupts.interrupted() ? interrupts.exit_status() : 0);
  // After the rows, where a reader of the terminal sees it last.
  if (status != kExitOutputClosed) write_health_table(options, health);
  return status;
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

// The usage lines of --help: a search needs its keyword; the engine and
// library commands need none.
class UsageFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App*, std::string) const override {
    return "用法：korvane-search [选项] 关键词\n"
           "      korvane-search --list-engines | --check-engines | --clear-library\n"
           "      korvane-search --try-engine N PAGE.html\n";
  }
};

int run_cli(int argc, char** argv) {
  // Before any thread starts (the demo sites' among them), so that every
  // thread inherits the blocked signals and only the watch takes them.
  InterruptWatch interrupts;
  Options options;
  CLI::App app{"korvane-search: 搜索 BitTorrent 索引站点，列出名称、大小和磁力链接",
               "korvane-search"};
  app.formatter(std::make_shared<UsageFormatter>());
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
  app.add_option("-e,--engine", options.engine,
                 "引擎的编号或名称；all 为全部引擎，或用逗号分开的几个（--list-engines 列出全部）")
      ->type_name("N")
      ->capture_default_str();
  // Each repeatable option takes one value a time: the keyword after it is
  // the keyword, not one more value.
  app.add_option("--host", options.hosts, "引擎 N（编号或名称）的主机名，可带 :端口；可重复")
      ->type_name("N=HOST")
      ->allow_extra_args(false);
  app.add_option("--engines-dir", options.engine_dirs, "再从这个文件夹读取引擎定义；可重复")
      ->type_name("DIR")
      ->allow_extra_args(false);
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
  app.add_option("--max-page", options.max_page,
                 "每个结果页最多读取的 MiB 数，1 到 64；更长的页只取开头")
      ->type_name("MIB")
      ->capture_default_str();
  app.add_option("--max-next-pages", options.max_next_pages,
                 "按“下一页”链接逐页抓取的引擎最多读取的页数，1 到 1000（默认由引擎定义，通常 50）")
      ->type_name("N");
  app.add_option("--include", options.include, "名称必须含有的词（空格分开）；可重复")
      ->type_name("WORDS")
      ->allow_extra_args(false);
  app.add_option("--exclude", options.exclude, "名称不能含有的词（空格分开）；可重复")
      ->type_name("WORDS")
      ->allow_extra_args(false);
  app.add_option("--min-size", options.min_size, "大小至少为（如 500MB）")->type_name("SIZE");
  app.add_option("--max-size", options.max_size, "大小至多为（如 4GB）")->type_name("SIZE");
  app.add_flag("--health", options.health,
               "和 --format json 一起：输出一个对象，含 rows 和每个引擎的 health");
  app.add_flag("--offline", options.offline, "搜索本地库中以前找到的结果，不访问站点");
  app.add_flag("--no-library", options.no_library, "这次搜索的结果不存入本地库");
  app.add_flag("--clear-library", options.clear_library, "清空本地库后退出");
  app.add_flag("--list-engines", options.list_engines,
               "列出全部引擎：编号、名称、主机（及镜像）和定义文件");
  app.add_flag("--check-engines", options.check_engines, "用样本页检查每个引擎是否仍然适用");
  app.add_option("--try-engine", options.try_engine,
                 "把保存下来的页面当作引擎 N 的第一页来读，显示读出的结果")
      ->expected(2)
      ->allow_extra_args(false)
      ->type_name("N PAGE.html");
  app.set_version_flag("--version", std::string("korvane-search ") + kProgramVersion,
                       "显示版本并退出");
  app.add_option("关键词", options.keyword, "要搜索的关键词（搜索时必需）")->type_name("");
  app.footer(kExitStatusHelp);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return output_status(0);
  } catch (const CLI::CallForVersion&) {
    std::cout << "korvane-search " << kProgramVersion << "\n";
    return output_status(0);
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
    if (!parse_host_override(host, engines, hosts)) {
      return usage_error("--host 需要 N=HOST[:PORT]（N 为 1 到 " + std::to_string(engines.size()) +
                         " 或引擎的名称），而不是 \"" + host + "\"");
    }
  }
  const int timeout = read_integer(options.timeout);
  if (options.timeout.find_first_not_of("0123456789") != std::string::npos || timeout < 1 ||
      timeout > 3600) {
    return usage_error("--timeout 需要 1 到 3600 之间的秒数，而不是 \"" + options.timeout + "\"");
  }
  const int max_page = read_integer(options.max_page);
  if (options.max_page.find_first_not_of("0123456789") != std::string::npos || max_page < 1 ||
      max_page > 64) {
    return usage_error("--max-page 需要 1 到 64 之间的 MiB 数，而不是 \"" + options.max_page +
                       "\"");
  }
  const int max_next_pages = read_integer(options.max_next_pages);
  if (!options.max_next_pages.empty() &&
      (options.max_next_pages.find_first_not_of("0123456789") != std::string::npos ||
       max_next_pages < 1 || max_next_pages > 1000)) {
    return usage_error("--max-next-pages 需要 1 到 1000 之间的页数，而不是 \"" +
                       options.max_next_pages + "\"");
  }
  SearchOptions search_options;
  search_options.max_linked_pages = options.max_next_pages.empty() ? 0 : max_next_pages;
  search_options.page_timeout_seconds = timeout;
  search_options.probe_timeout_seconds = std::min(timeout, 10);
  search_options.max_page_bytes = static_cast<size_t>(max_page) << 20;
  if (!is_valid_proxy(options.proxy)) {
    return usage_error("--proxy 需要 http://、https:// 或 socks5:// 开头的代理地址，而不是 \"" +
                       options.proxy + "\"");
  }
  const std::string proxy = options.proxy.empty() ? loaded.proxy : options.proxy;
  if (options.clear_library) return clear_library();
  if (options.list_engines || options.check_engines) {
    apply_host_overrides(engines, hosts);
    return options.list_engines ? list_engines(engines) : check_engines(engines);
  }
  if (!options.try_engine.empty()) {
    const SearchEngine* engine = find_engine(engines, options.try_engine[0]);
    if (engine == nullptr) return usage_error("没有引擎 \"" + options.try_engine[0] + "\"");
    return try_engine(*engine, options.try_engine[1], options.keyword);
  }

  std::string choice_error;
  const std::optional<std::vector<size_t>> chosen =
      choose_engines(engines, options.engine, choice_error);
  if (!chosen) return usage_error(choice_error);
  if (!options.format.empty() && !parse_output_format(options.format)) {
    return usage_error("不认识的格式 \"" + options.format +
                       "\"：table、json、jsonl、tsv、csv 或 magnet");
  }
  if (options.health && options.format != "json") {
    return usage_error("--health 只能和 --format json 一起用");
  }
  RowFilter filter;
  for (const std::string& words : options.include) filter.include_word(words);
  for (const std::string& words : options.exclude) filter.exclude_word(words);
  for (const auto& [text, name, set] :
       {std::tuple{options.min_size, "--min-size", &RowFilter::set_min_bytes},
        std::tuple{options.max_size, "--max-size", &RowFilter::set_max_bytes}}) {
    if (text.empty()) continue;
    const std::optional<double> bytes = size_in_bytes(text);
    if (!bytes)
      return usage_error(std::string(name) + " 需要一个大小，如 700MB 或 1.5GB，而不是 \"" + text +
                         "\"");
    (filter.*set)(*bytes);
  }
  if (options.keyword.find_first_not_of(" \t\r\n") == std::string::npos) {
    return usage_error("关键词不能为空");
  }
  if (printable(options.keyword) != options.keyword) {
    return usage_error("关键词含有控制字符或无效的 UTF-8 字节");
  }

  if (options.offline) return offline_search(options, filter);

  std::optional<DemoSites> demo;
  if (options.demo) {
    demo.emplace();
    if (!demo->start(DemoOptions{})) {
      std::cerr << "korvane-search: 演示站点无法启动\n";
      return kExitFailure;
    }
    // The demo plays the built-in engines' sites.
    for (size_t i = 0; i < engines.size(); ++i) {
      if (engines[i].builtin) {
        hosts.try_emplace(static_cast<int>(i) + 1, demo->host());
      }
    }
  }
  apply_host_overrides(engines, hosts);
  const std::unique_ptr<LibraryWriter> library = open_library_writer(options, loaded);
  return search(options, filter, search_options, proxy, engines, *chosen, library.get(),
                loaded.library_max_rows, interrupts);
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) { return korvane::run_cli(argc, argv); }
