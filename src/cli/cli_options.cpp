#include "cli/cli_options.h"

#include <CLI/CLI.hpp>
#include <memory>

#include "cli/exit_status.h"
#include "korvane_version.h"
#include "options/command_line_words.h"

namespace korvane::cli {
namespace {

// The usage lines of --help: a search needs its keyword; the engine and
// library commands need none.
class UsageFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App*, std::string) const override {
    return "用法：korvane-search [选项] 关键词\n"
           "      korvane-search --list-engines | --check-engines | --clear-library\n"
           "      korvane-search --try-engine N PAGE.html\n"
           "      korvane-search --swarm 磁力链接… | --swarm -\n"
           "      korvane-search --send-to 客户端 磁力链接… | --send-to 客户端 -\n"
           "      korvane-search --send-to 客户端 --pick 1,3-5 [选项] 关键词\n"
           "      korvane-search --list-clients\n"
           "      korvane-search --serve [--listen 地址:端口] [--demo] | --serve --show-api-key\n";
  }
};

// The options by kind, each added as --help lists it. Each repeatable option
// takes one value a time: the keyword after it is the keyword, not one more
// value.

// Where a search goes: the engines, their hosts and definitions, the proxy,
// the demo sites.
void add_site_options(CLI::App& app, CliOptions& options) {
  app.add_option("-e,--engine", options.engine,
                 "引擎的编号或名称；all 为全部引擎，或用逗号分开的几个（--list-engines 列出全部）")
      ->type_name("N")
      ->capture_default_str();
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
}

// How the rows and the progress are written.
void add_output_options(CLI::App& app, CliOptions& options) {
  app.add_option("-f,--format", options.format,
                 "table（终端上的默认）、json、jsonl、tsv（否则的默认）、csv 或 "
                 "magnet（只列出格式正确的链接）")
      ->type_name("F");
  app.add_flag("-q,--quiet", options.quiet, "不在标准错误上显示进度");
}

// The limits of each page read.
void add_page_limits(CLI::App& app, CliOptions& options) {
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
}

// Which rows are written, and --health with them.
void add_row_options(CLI::App& app, CliOptions& options) {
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
}

// The local library.
void add_library_options(CLI::App& app, CliOptions& options) {
  app.add_flag("--offline", options.offline, "搜索本地库中以前找到的结果，不访问站点");
  app.add_flag("--no-library", options.no_library, "这次搜索的结果不存入本地库");
  app.add_flag("--clear-library", options.clear_library, "清空本地库后退出");
}

// The engines' own commands: list, check, try on a saved page.
void add_engine_commands(CLI::App& app, CliOptions& options) {
  app.add_flag("--list-engines", options.list_engines,
               "列出全部引擎：编号、名称、主机（及镜像）和定义文件");
  app.add_flag("--check-engines", options.check_engines, "用样本页检查每个引擎是否仍然适用");
  app.add_option("--try-engine", options.try_engine,
                 "把保存下来的页面当作引擎 N 的第一页来读，显示读出的结果")
      ->expected(2)
      ->allow_extra_args(false)
      ->type_name("N PAGE.html");
}

// The swarm check.
void add_swarm_options(CLI::App& app, CliOptions& options) {
  app.add_option(
         "--swarm", options.swarm,
         "检查这些磁力链接（或 40 位十六进制 / 32 位 base32 的哈希；- 为从标准输入每行读一个）"
         "的种子：从其蜂群取得文件列表和大小，并询问 tracker 做种和下载人数。检查会加入公开的"
         "蜂群，其中的节点能看到你的 IP 地址")
      ->type_name("MAGNET")
      ->expected(1, -1);
  app.add_option("--swarm-rows", options.swarm_rows,
                 "搜索结束后检查前 N 行的种子（0 到 1000），并加上做种、下载和检查结果")
      ->type_name("N");
  app.add_option(
         "--swarm-timeout", options.swarm_timeout,
         "每个种子检查的时限秒数，1 到 600（默认 30，或设置文件中的 swarm_timeout_seconds）")
      ->type_name("S");
  app.add_option("--swarm-concurrency", options.swarm_concurrency,
                 "同时检查的种子数，1 到 64（默认 8，或设置文件中的 swarm_concurrency）")
      ->type_name("N");
  app.add_flag("--no-dht", options.no_dht,
               "种子检查不使用 DHT，只询问 tracker 和链接中的节点（默认按设置文件中的 "
               "swarm_dht；--demo 时总是不用）");
}

// Sending to a torrent client.
void add_send_options(CLI::App& app, CliOptions& options) {
  app.add_option("--send-to", options.send_to,
                 "把磁力链接发送给下载客户端：先写客户端（设置文件 clients 中的名称，或 "
                 "transmission://[用户:密码@]主机:端口、qbittorrent://[用户:密码@]主机:端口、"
                 "aria2://[令牌@]主机:端口），再写链接（- 为从标准输入每行读一个）；密码也可以放在"
                 "环境变量 KORVANE_SEND_PASSWORD 中")
      ->type_name("CLIENT [MAGNET…]")
      ->expected(1, -1);
  app.add_option("--pick", options.pick,
                 "和 --send-to 一起用于搜索（或 --offline）：把结果中这些行（表格 # 列的行号，如 "
                 "1,3-5）或 all 全部发送")
      ->type_name("ROWS");
  app.add_flag("--list-clients", options.list_clients, "列出设置文件中的下载客户端（不显示密码）");
}

// The Torznab server.
void add_serve_options(CLI::App& app, CliOptions& options) {
  app.add_flag("--serve", options.serve,
               "作为 Torznab 索引服务运行（Jackett 的路径，供其他程序搜索），直到收到 SIGINT 或 "
               "SIGTERM");
  app.add_option("--listen", options.listen,
                 "和 --serve 一起：监听的地址和端口（默认 127.0.0.1:9117）")
      ->type_name("ADDR:PORT");
  app.add_flag("--show-api-key", options.show_api_key,
               "和 --serve 一起：显示服务的 API 密钥（第一次使用时生成并存入设置文件）后退出");
}

// "--send-to nas --pick 1 KEYWORD": the values of --send-to run on to the
// keyword, which a search with --pick needs.
void take_keyword_from_send_to(CliOptions& options) {
  if (!options.pick.empty() && options.send_to.size() == 2 && options.keyword.empty()) {
    options.keyword = options.send_to.back();
    options.send_to.pop_back();
  }
}

}  // namespace

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
  ParsedCommandLine parsed;
  CliOptions& options = parsed.options;
  CLI::App app{"korvane-search: 搜索 BitTorrent 索引站点，列出名称、大小和磁力链接",
               "korvane-search"};
  app.formatter(std::make_shared<UsageFormatter>());
  use_chinese_labels(app);
  app.set_help_flag("-h,--help", "显示本帮助并退出");
  // In the order --help lists them.
  add_site_options(app, options);
  add_output_options(app, options);
  add_page_limits(app, options);
  add_row_options(app, options);
  add_library_options(app, options);
  add_engine_commands(app, options);
  add_swarm_options(app, options);
  add_send_options(app, options);
  add_serve_options(app, options);
  app.set_version_flag("--version", std::string("korvane-search ") + kProgramVersion,
                       "显示版本并退出");
  app.add_option("关键词", options.keyword, "要搜索的关键词（搜索时必需）")->type_name("");
  app.footer(kExitStatusHelp);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    parsed.answer = app.help();
  } catch (const CLI::CallForVersion&) {
    parsed.answer = std::string("korvane-search ") + kProgramVersion + "\n";
  } catch (const CLI::ParseError& error) {
    parsed.status = Status::error(command_line_error_words(error));
  }
  take_keyword_from_send_to(options);
  return parsed;
}

}  // namespace korvane::cli
