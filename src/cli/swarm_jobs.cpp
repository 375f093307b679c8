#include "cli/swarm_jobs.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>

#include "cli/exit_status.h"
#include "cli/link_arguments.h"
#include "cli/result_output.h"
#include "cli/standard_output.h"
#include "cli/swarm_output.h"
#include "text/printable.h"
#include "text/text_utils.h"

namespace korvane::cli {
namespace {

// The checks' progress on one line of standard error while it is a
// terminal: "检查 3/10 · 有人做种 2".
class CheckProgress {
 public:
  CheckProgress(size_t total, bool show) : total_(total), show_(show) {}

  void ended(const SwarmResult& result) {
    std::lock_guard lock(mutex_);
    ++done_;
    seeded_ += result.verdict == SwarmVerdict::kSeeded ? 1 : 0;
    if (!show_) return;
    std::fprintf(stderr, "\r检查 %zu/%zu · 有人做种 %zu\x1b[K", done_, total_, seeded_);
    std::fflush(stderr);
  }
  void clear() {
    if (show_) std::fputs("\r\x1b[K", stderr);
  }

 private:
  std::mutex mutex_;
  const size_t total_;
  const bool show_;
  size_t done_ = 0, seeded_ = 0;
};

// Checks `requests`, the results in their order; a signal cancels them.
std::vector<SwarmResult> check_all(const std::vector<SwarmRequest>& requests,
                                   const SwarmSettings& settings, bool quiet,
                                   InterruptWatch& interrupts) {
  std::vector<SwarmResult> results(requests.size());
  CheckProgress progress(requests.size(), !quiet && isatty(STDERR_FILENO));
  {
    SwarmChecker checker(settings, [&](size_t id, const SwarmResult& result) {
      results[id] = result;
      progress.ended(result);
    });
    for (const SwarmRequest& request : requests) checker.check(request);
    interrupts.watch([&checker] { checker.cancel(); });
    checker.wait();
    interrupts.finish();
  }
  progress.clear();
  return results;
}

}  // namespace

SwarmSettings cli_swarm_settings(const UserSettings& user, const std::string& proxy,
                                 const CheckedOptions& checked) {
  SwarmSettings settings = swarm_settings_from(user);
  settings.proxy = proxy;
  if (checked.swarm_timeout_seconds > 0) settings.timeout_seconds = checked.swarm_timeout_seconds;
  if (checked.swarm_concurrency > 0) settings.concurrency = checked.swarm_concurrency;
  if (checked.swarm_no_dht) settings.dht = false;
  return settings;
}

void keep_checks(const std::vector<std::optional<SwarmResult>>& checks, LibraryWriter* library) {
  if (library == nullptr) return;
  bool queued = false;
  for (const std::optional<SwarmResult>& check : checks) {
    if (check && !check->hash.empty() && check->failure != SwarmFailure::kCancelled) {
      library->add_swarm_check(*check);
      queued = true;
    }
  }
  if (!queued) return;
  library->flush();
  if (Status s = library->status(); !s) {
    std::cerr << "korvane-search: " << printable(s.message()) << "；检查结果未能存入本地库\n";
  }
}

int check_swarm_links(const CliOptions& options, const SwarmSettings& settings,
                      LibraryWriter* library, InterruptWatch& interrupts) {
  std::vector<std::string> links;
  if (Status s = links_from_arguments(options.swarm, std::cin, links); !s) {
    std::cerr << "korvane-search: " << s.message() << '\n';
    return kExitUsage;
  }
  if (links.empty()) {
    std::cerr << "korvane-search: --swarm 需要至少一个磁力链接（或用 - 从标准输入读取）\n"
                 "运行 korvane-search --help 查看用法\n";
    return kExitUsage;
  }
  std::vector<SwarmRequest> requests;
  for (const std::string& link : links) requests.push_back({link, ""});
  const std::vector<SwarmResult> results = check_all(requests, settings, options.quiet, interrupts);
  keep_checks({results.begin(), results.end()}, library);
  const bool stdout_terminal = isatty(STDOUT_FILENO);
  write_swarm_results(std::cout, results, output_format(options, stdout_terminal));
  if (interrupts.interrupted()) return output_status(interrupts.exit_status());
  const int status = output_status(0);
  if (status != 0) return status;
  for (const SwarmResult& result : results) {
    if (result.has_metadata()) return 0;
  }
  std::cerr << "没有取得任何种子的元数据\n";
  return kExitNoHits;
}

std::vector<std::optional<SwarmResult>> check_rows(const ResultTable& rows, size_t count,
                                                   const SwarmSettings& settings, bool quiet,
                                                   InterruptWatch& interrupts) {
  std::vector<SwarmRequest> requests;
  for (size_t i = 0; i < rows.size() && i < count; ++i) {
    requests.push_back({rows[i].magnet, rows[i].size});
  }
  std::vector<std::optional<SwarmResult>> checks;
  for (SwarmResult& result : check_all(requests, settings, quiet, interrupts)) {
    checks.emplace_back(std::move(result));
  }
  return checks;
}

}  // namespace korvane::cli
