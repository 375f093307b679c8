// The exit statuses of korvane-search: 0 the search ran to its end; 1 any
// other failure; 2 bad usage; 3 no engine gave a row (--swarm: no torrent's
// metadata came); 4 no engine chosen has
// its site set up; 5 a link of --send-to was not accepted by the client; 130 after SIGINT, 143
// after SIGTERM; 141 when the reader of standard output went away (as a filter killed by SIGPIPE
// ends).
#ifndef KORVANE_CLI_EXIT_STATUS_H_
#define KORVANE_CLI_EXIT_STATUS_H_

#include <csignal>

namespace korvane::cli {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoHits = 3;
constexpr int kExitNotSetUp = 4;
constexpr int kExitNotSent = 5;
constexpr int kExitOutputClosed = 128 + SIGPIPE;

// The exit statuses, for --help.
constexpr const char* kExitStatusHelp =
    "退出状态：\n"
    "  0    搜索完成\n"
    "  1    其他错误\n"
    "  2    命令行有误\n"
    "  3    没有任何引擎找到结果（--swarm：没有取得任何种子的元数据）\n"
    "  4    所选引擎都还没有设置站点地址\n"
    "  5    --send-to：有链接没有被客户端接受\n"
    "  130  被 Ctrl+C（SIGINT）中止；143 被 SIGTERM 中止\n"
    "  141  读取输出的程序已退出（如 | head）\n";

}  // namespace korvane::cli

#endif  // KORVANE_CLI_EXIT_STATUS_H_
