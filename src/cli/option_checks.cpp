#include "cli/option_checks.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "search/page_memory.h"
#include "text/printable.h"
#include "text/size_text.h"
#include "text/text_utils.h"
#include "torrent/output_format.h"
#include "user/user_settings.h"
#include "web/web_address.h"

namespace korvane::cli {

Status read_host_overrides(const CliOptions& options, const EngineCatalogue& engines,
                           HostOverrides& hosts) {
  for (const std::string& host : options.hosts) {
    if (!parse_host_override(host, engines, hosts)) {
      return Status::error("--host 需要 N=HOST[:PORT]（N 为 1 到 " +
                           std::to_string(engines.size()) + " 或引擎的名称），而不是 \"" + host +
                           "\"");
    }
  }
  return Status::success();
}

Status read_search_limits(const CliOptions& options, SearchOptions& search_options) {
  const int timeout = read_integer(options.timeout);
  if (options.timeout.find_first_not_of("0123456789") != std::string::npos || timeout < 1 ||
      timeout > 3600) {
    return Status::error("--timeout 需要 1 到 3600 之间的秒数，而不是 \"" + options.timeout + "\"");
  }
  const int max_page = read_integer(options.max_page);
  constexpr int kMostMiB = static_cast<int>(kLargestPageBytes >> 20);
  if (options.max_page.find_first_not_of("0123456789") != std::string::npos || max_page < 1 ||
      max_page > kMostMiB) {
    return Status::error("--max-page 需要 1 到 " + std::to_string(kMostMiB) +
                         " 之间的 MiB 数，而不是 \"" + options.max_page + "\"");
  }
  const int max_next_pages = read_integer(options.max_next_pages);
  if (!options.max_next_pages.empty() &&
      (options.max_next_pages.find_first_not_of("0123456789") != std::string::npos ||
       max_next_pages < 1 || max_next_pages > 1000)) {
    return Status::error("--max-next-pages 需要 1 到 1000 之间的页数，而不是 \"" +
                         options.max_next_pages + "\"");
  }
  search_options.max_linked_pages = options.max_next_pages.empty() ? 0 : max_next_pages;
  search_options.page_timeout_seconds = timeout;
  search_options.probe_timeout_seconds = std::min(timeout, 10);
  search_options.max_page_bytes = static_cast<size_t>(max_page) << 20;
  return Status::success();
}

Status check_proxy(const CliOptions& options) {
  if (!is_valid_proxy(options.proxy)) {
    return Status::error("--proxy 需要 http://、https:// 或 socks5:// 开头的代理地址，而不是 \"" +
                         printable(address_without_userinfo(options.proxy)) + "\"");
  }
  return Status::success();
}

Status choose_engines(const EngineCatalogue& engines, const std::string& choice,
                      std::vector<size_t>& chosen) {
  chosen.clear();
  if (names_every_engine(choice)) {
    for (size_t i = 0; i < engines.size(); ++i) chosen.push_back(i);
    return Status::success();
  }
  size_t at = 0;
  while (at <= choice.size()) {
    const size_t comma = std::min(choice.find(',', at), choice.size());
    const std::string one = choice.substr(at, comma - at);
    const SearchEngine* engine = find_engine(engines, one);
    if (engine == nullptr) {
      return Status::error("没有引擎 \"" + one + "\"：请选 1 到 " + std::to_string(engines.size()) +
                           "、引擎的名称、all，或用逗号分开的几个（--list-engines 列出全部）");
    }
    const size_t index = static_cast<size_t>(engine - engines.data());
    if (std::find(chosen.begin(), chosen.end(), index) == chosen.end()) chosen.push_back(index);
    at = comma + 1;
  }
  return Status::success();
}

Status check_format(const CliOptions& options) {
  if (!options.format.empty() && !parse_output_format(options.format)) {
    return Status::error("不认识的格式 \"" + options.format +
                         "\"：table、json、jsonl、tsv、csv 或 magnet");
  }
  if (options.health && options.format != "json") {
    return Status::error("--health 只能和 --format json 一起用");
  }
  return Status::success();
}

Status read_row_filter(const CliOptions& options, RowFilter& filter) {
  for (const std::string& words : options.include) filter.include_word(words);
  for (const std::string& words : options.exclude) filter.exclude_word(words);
  for (const auto& [text, name, set] :
       {std::tuple{options.min_size, "--min-size", &RowFilter::set_min_bytes},
        std::tuple{options.max_size, "--max-size", &RowFilter::set_max_bytes}}) {
    if (text.empty()) continue;
    const std::optional<double> bytes = size_in_bytes(text);
    if (!bytes)
      return Status::error(std::string(name) + " 需要一个大小，如 700MB 或 1.5GB，而不是 \"" +
                           text + "\"");
    (filter.*set)(*bytes);
  }
  return Status::success();
}

namespace {

// A whole number of `text` within [low, high], or -1.
int bounded_number(const std::string& text, int low, int high) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  const int value = read_integer(text);
  return value >= low && value <= high ? value : -1;
}

}  // namespace

Status read_swarm_options(const CliOptions& options, CheckedOptions& checked) {
  checked.swarm_no_dht = options.no_dht || options.demo;
  if (!options.swarm_timeout.empty()) {
    checked.swarm_timeout_seconds =
        bounded_number(options.swarm_timeout, 1, static_cast<int>(kMaxSwarmTimeoutSeconds));
    if (checked.swarm_timeout_seconds < 0) {
      return Status::error("--swarm-timeout 需要 1 到 600 之间的秒数，而不是 \"" +
                           options.swarm_timeout + "\"");
    }
  }
  if (!options.swarm_concurrency.empty()) {
    checked.swarm_concurrency =
        bounded_number(options.swarm_concurrency, 1, static_cast<int>(kMaxSwarmConcurrency));
    if (checked.swarm_concurrency < 0) {
      return Status::error("--swarm-concurrency 需要 1 到 64 之间的个数，而不是 \"" +
                           options.swarm_concurrency + "\"");
    }
  }
  if (!options.swarm_rows.empty()) {
    const int rows = bounded_number(options.swarm_rows, 0, 1000);
    if (rows < 0) {
      return Status::error("--swarm-rows 需要 0 到 1000 之间的行数，而不是 \"" +
                           options.swarm_rows + "\"");
    }
    checked.swarm_rows = static_cast<size_t>(rows);
  }
  return Status::success();
}

Status read_send_options(const CliOptions& options, CheckedOptions& checked) {
  if (options.send_to.empty()) {
    if (!options.pick.empty()) return Status::error("--pick 需要同时给出 --send-to 客户端");
    return Status::success();
  }
  if (!options.swarm.empty()) return Status::error("--send-to 不能和 --swarm 同时使用");
  checked.send_client = options.send_to.front();
  if (options.pick.empty()) {
    checked.send_links.assign(options.send_to.begin() + 1, options.send_to.end());
    if (checked.send_links.empty()) {
      return Status::error(
          options.keyword.empty()
              ? "--send-to 需要客户端和至少一个磁力链接（- 为从标准输入读取），或和 --pick "
                "一起用于搜索"
              : "要发送搜索结果，请用 --pick 选出行（如 --pick 1,3-5 或 --pick all）");
    }
    if (!options.keyword.empty()) {
      return Status::error("--send-to 之后的参数都是要发送的链接；关键词 \"" + options.keyword +
                           "\" 需要和 --pick 一起用");
    }
    checked.job = Job::kSendLinks;
    return Status::success();
  }
  if (options.send_to.size() > 1) {
    return Status::error(
        "--pick 发送搜索结果中的行，不能再给出链接；用 --send-to 客户端 --pick 行 关键词");
  }
  return parse_row_pick(options.pick, checked.pick);
}

Status check_keyword(const CliOptions& options) {
  if (options.keyword.find_first_not_of(" \t\r\n") == std::string::npos) {
    return Status::error("关键词不能为空");
  }
  if (printable(options.keyword) != options.keyword) {
    return Status::error("关键词含有控制字符或无效的 UTF-8 字节");
  }
  return Status::success();
}

Status read_listen(const CliOptions& options, CheckedOptions& checked) {
  if (options.listen.empty()) return Status::success();
  const std::string& text = options.listen;
  const Status fault =
      Status::error("--listen 应为 地址:端口（如 127.0.0.1:9117），端口 1 到 65535");
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return fault;
  std::string address = text.substr(0, colon);
  if (address.front() == '[') {
    if (address.size() < 3 || address.back() != ']') return fault;
    address = address.substr(1, address.size() - 2);
  } else if (address.find(':') != std::string::npos) {
    return fault;
  }
  const std::string port = text.substr(colon + 1);
  if (port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos) {
    return fault;
  }
  const int number = std::stoi(port);
  if (number < 1 || number > 65535) return fault;
  if (address.find_first_not_of("0123456789abcdefABCDEF.:") != std::string::npos &&
      !is_valid_host(address)) {
    return fault;
  }
  checked.listen_address = address;
  checked.listen_port = number;
  return Status::success();
}

Status check_options(const CliOptions& options, const EngineCatalogue& engines,
                     CheckedOptions& checked) {
  // Those of every job.
  if (Status s = read_host_overrides(options, engines, checked.hosts); !s) return s;
  if (Status s = read_search_limits(options, checked.search_options); !s) return s;
  if (Status s = check_proxy(options); !s) return s;
  if (options.clear_library) {
    checked.job = Job::kClearLibrary;
    return Status::success();
  }
  if (options.list_engines || options.check_engines) {
    checked.job = options.list_engines ? Job::kListEngines : Job::kCheckEngines;
    return Status::success();
  }
  if (!options.try_engine.empty()) {
    checked.job = Job::kTryEngine;
    checked.try_engine = find_engine(engines, options.try_engine[0]);
    if (checked.try_engine == nullptr)
      return Status::error("没有引擎 \"" + options.try_engine[0] + "\"");
    return Status::success();
  }
  if (!options.serve && (options.show_api_key || !options.listen.empty())) {
    return Status::error(std::string(options.show_api_key ? "--show-api-key" : "--listen") +
                         " 只能和 --serve 一起使用");
  }
  if (options.serve) {
    checked.job = Job::kServe;
    if (!options.keyword.empty()) {
      return Status::error("--serve 不需要关键词；\"" + options.keyword + "\" 是多余的");
    }
    if (!options.send_to.empty() || !options.pick.empty() || options.list_clients) {
      return Status::error("--serve 不能和 --send-to、--pick 或 --list-clients 一起使用");
    }
    return read_listen(options, checked);
  }
  if (options.list_clients) {
    checked.job = Job::kListClients;
    return Status::success();
  }
  if (Status s = read_swarm_options(options, checked); !s) return s;
  if (Status s = read_send_options(options, checked); !s) return s;
  if (checked.job == Job::kSendLinks) return Status::success();
  if (!options.swarm.empty()) {
    checked.job = Job::kSwarmCheck;
    if (Status s = check_format(options); !s) return s;
    if (options.format == "magnet" || options.health) {
      return Status::error("--swarm 的结果可以用 table、json、jsonl、tsv 或 csv 格式输出");
    }
    if (!options.keyword.empty()) {
      return Status::error("--swarm 之后的参数都是要检查的链接；关键词 \"" + options.keyword +
                           "\" 不能和 --swarm 同时使用");
    }
    return Status::success();
  }
  // Those of a search, on the sites or in the library.
  if (Status s = choose_engines(engines, options.engine, checked.chosen); !s) return s;
  if (Status s = check_format(options); !s) return s;
  if (checked.swarm_rows > 0 && options.offline) {
    return Status::error("--swarm-rows 只能用于站点搜索，不能和 --offline 同时使用");
  }
  if (checked.swarm_rows > 0 && (options.health || options.format == "magnet")) {
    return Status::error("--swarm-rows 的结果可以用 table、json、jsonl、tsv 或 csv 格式输出");
  }
  if (Status s = read_row_filter(options, checked.filter); !s) return s;
  if (Status s = check_keyword(options); !s) return s;
  checked.job = options.offline ? Job::kOfflineSearch : Job::kSearch;
  return Status::success();
}

}  // namespace korvane::cli
