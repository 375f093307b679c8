#include "cli/serve_job.h"

#include <iostream>
#include <memory>
#include <mutex>
#include <optional>

#include "cli/exit_status.h"
#include "cli/library_jobs.h"
#include "cli/site_hosts.h"
#include "cli/standard_output.h"
#include "demo/demo_sites.h"
#include "library/result_library.h"
#include "serve/api_key.h"
#include "serve/torznab_server.h"
#include "text/printable.h"
#include "user/user_settings.h"

namespace korvane::cli {

namespace {

// Names the engines whose site is not set up: their searches find nothing.
void warn_of_engines_without_sites(const EngineCatalogue& engines) {
  std::string labels;
  for (const SearchEngine& engine : engines) {
    if (!is_placeholder_host(engine.host)) continue;
    labels += (labels.empty() ? "" : "、") + printable(engine.label);
  }
  if (labels.empty()) return;
  std::cerr << "korvane-search: 警告：这些引擎还没有设置站点地址，搜索它们不会有结果：" << labels
            << "\n用 --host N=主机名[:端口] 指定，或写入 " << settings_path() << "\n";
}

// The access log: a line per answer on standard error, whole.
void log_line(const std::string& line) {
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  std::cerr << "korvane-search: " << line << std::endl;
}

}  // namespace

bool is_loopback_address(const std::string& address) {
  const std::string v4 = address.starts_with("::ffff:") ? address.substr(7) : address;
  return v4.starts_with("127.") || address == "::1" || address == "localhost";
}

int serve(const CliOptions& options, CheckedOptions& checked, LoadedEngines& loaded,
          const std::string& proxy, InterruptWatch& interrupts) {
  std::string key;
  if (Status s = server_api_key(settings_path(), key); !s) {
    std::cerr << "korvane-search: " << printable(s.message()) << "；无法取得 API 密钥\n";
    return kExitFailure;
  }
  if (options.show_api_key) {
    std::cout << key << '\n';
    return output_status(0);
  }
  EngineCatalogue& engines = loaded.engines;
  std::optional<DemoSites> demo;
  if (!point_engines_at_sites(options.demo, demo, engines, checked.hosts)) return kExitFailure;
  const std::unique_ptr<LibraryWriter> library = open_library_writer(options, loaded);

  ServeOptions serve_options;
  serve_options.address = checked.listen_address;
  serve_options.port = checked.listen_port;
  serve_options.api_key = key;
  serve_options.time_budget = std::chrono::seconds(loaded.settings.serve_time_budget_seconds);
  if (library) serve_options.library_path = library_path();
  serve_options.library_max_rows = loaded.library_max_rows;
  serve_options.search_options = checked.search_options;
  serve_options.proxy = proxy;
  serve_options.live_searches = static_cast<int>(loaded.settings.serve_live_searches);
  serve_options.access_log = log_line;
  TorznabServer server(engines, serve_options, library.get());
  const std::string where =
      (checked.listen_address.find(':') != std::string::npos ? "[" + checked.listen_address + "]"
                                                             : checked.listen_address) +
      ":" + std::to_string(checked.listen_port);
  if (!server.start()) {
    std::cerr << "korvane-search: 无法监听 " << where << "（地址不可用，或端口 "
              << checked.listen_port << " 已被占用：另一个服务在用它）\n";
    return kExitFailure;
  }
  if (!is_loopback_address(checked.listen_address)) {
    std::cerr << "korvane-search: 警告：服务监听在 " << where
              << "，不只是本机，网络上的其他设备也能访问它；请确保 API 密钥不外泄\n";
  }
  if (!options.quiet) {
    std::cerr << "Torznab 服务已启动：http://" << where
              << "/api/v2.0/indexers/all/results/torznab/\n"
              << "API 密钥可用 korvane-search --serve --show-api-key 查看；按 Ctrl+C 停止\n";
  }
  warn_of_engines_without_sites(engines);
  interrupts.watch([&server] { server.stop(); });
  server.wait();
  interrupts.finish();
  if (library) {
    library->flush();
    if (Status s = library->status(); !s) {
      std::cerr << "korvane-search: " << printable(s.message()) << "；有些结果未能存入本地库\n";
    }
  }
  if (!options.quiet) std::cerr << "Torznab 服务已停止\n";
  return 0;
}

}  // namespace korvane::cli
