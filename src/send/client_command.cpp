// A command of the user's: the program and its arguments, the placeholders
// filled in, run with posix_spawnp and an argument list, never through a
// shell, so that nothing in a link or a name is read as shell syntax.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "send/client_interfaces.h"
#include "text/printable.h"
#include "text/system_error_text.h"

extern char** environ;

namespace korvane::send {
namespace {

// `argument` with each placeholder replaced in one pass: what is put in is
// never read for placeholders again.
std::string fill(std::string_view argument, const MagnetItem& item) {
  const std::pair<std::string_view, const std::string*> kHoles[] = {
      {"{magnet}", &item.magnet}, {"{name}", &item.name}, {"{hash}", &item.hash}};
  std::string out;
  for (size_t i = 0; i < argument.size();) {
    bool replaced = false;
    for (const auto& [hole, value] : kHoles) {
      if (argument.substr(i, hole.size()) == hole) {
        out += *value;
        i += hole.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += argument[i++];
  }
  return out;
}

std::string program_name(const ClientSettings& client) {
  return client.command.empty() ? "" : printable(client.command.front());
}

// Runs `argv` with standard input from /dev/null; its exit status, or a
// failure to start it or to see it end within kCommandSeconds.
Status run(const ClientSettings& client, std::vector<std::string> argv) {
  if (argv.empty() || argv.front().empty()) return Status::error(who(client) + " 没有设置命令");
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The program gets this process's environment but the password variable.
  const std::string password_entry = std::string(kSendPasswordVariable) + "=";
  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).starts_with(password_entry)) continue;
    environment.push_back(*entry);
  }
  environment.push_back(nullptr);
  pid_t pid = -1;
  const int error =
      posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    return Status::error(who(client) + " 的命令 " + program_name(client) + " 无法运行：" +
                         system_error_text(error));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kCommandSeconds);
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    if (ended < 0 && errno != EINTR) {
      return Status::error(who(client) + " 的命令 " + program_name(client) + " 无法等待：" +
                           system_error_text(errno));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return Status::error(who(client) + " 的命令 " + program_name(client) + " 在 " +
                           std::to_string(kCommandSeconds) + " 秒内没有结束，已终止");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Status::success();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    return Status::error(who(client) + " 的命令 " + program_name(client) + " 找不到或无法运行");
  }
  return Status::error(who(client) + " 的命令 " + program_name(client) +
                       (WIFEXITED(status)
                            ? " 以状态 " + std::to_string(WEXITSTATUS(status)) + " 结束（失败）"
                            : " 被信号 " + std::to_string(WTERMSIG(status)) + " 终止"));
}

}  // namespace

Status command_send(const ClientSettings& client, const MagnetItem& item) {
  std::vector<std::string> argv;
  for (const std::string& argument : client.command) argv.push_back(fill(argument, item));
  return run(client, std::move(argv));
}

Status command_test(const ClientSettings& client) {
  if (client.command.empty() || client.command.front().empty()) {
    return Status::error(who(client) + " 没有设置命令");
  }
  const std::string& program = client.command.front();
  if (program.find('/') != std::string::npos) {
    if (access(program.c_str(), X_OK) == 0) return Status::success();
  } else if (const char* path = std::getenv("PATH")) {
    std::string_view dirs = path;
    while (true) {
      const size_t colon = std::min(dirs.find(':'), dirs.size());
      std::string dir(dirs.substr(0, colon));
      if (dir.empty()) dir = ".";
      if (access((dir + "/" + program).c_str(), X_OK) == 0) return Status::success();
      if (colon == dirs.size()) break;
      dirs.remove_prefix(colon + 1);
    }
  }
  return Status::error(who(client) + " 的命令 " + program_name(client) + " 找不到或不可执行");
}

}  // namespace korvane::send
