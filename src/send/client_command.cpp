// A command of the user's: the program and its arguments, the placeholders
// filled in, run with posix_spawnp and an argument list, never through a
// shell, so that nothing in a link or a name is read as shell syntax. The
// command starts clean (SpawnSetUp) whatever this process blocked, ignored
// or left open.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// The start of a command: standard input from /dev/null, standard output
// joined to standard error (korvane-search's standard output is its own), no
// descriptor but these three, every signal unblocked and at its default.
class SpawnSetUp {
 public:
  SpawnSetUp() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions_, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    posix_spawnattr_init(&attributes_);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetUp() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetUp(const SpawnSetUp&) = delete;
  SpawnSetUp& operator=(const SpawnSetUp&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// This process's environment but the password variable.
std::vector<char*> command_environment() {
  const std::string password_entry = std::string(kSendPasswordVariable) + "=";
  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).starts_with(password_entry)) continue;
    environment.push_back(*entry);
  }
  environment.push_back(nullptr);
  return environment;
}

// Stops `pid` (SIGTERM, SIGKILL a second later) and reaps it.
void stop(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

// Runs `argv`; its exit status, or a failure to start it or to see it end
// within kCommandSeconds. A cancel stops it.
Status run(ClientSession& session, std::vector<std::string> argv) {
  const ClientSettings& client = session.client;
  if (argv.empty() || argv.front().empty()) {
    session.ended = true;
    return Status::error(who(client) + " 没有设置命令");
  }
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  const SpawnSetUp set_up;
  std::vector<char*> environment = command_environment();
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, pointers[0], set_up.actions(), set_up.attributes(),
                                 pointers.data(), environment.data());
  if (error == E2BIG) {
    return Status::error(who(client) + " 的命令 " + program_name(client) +
                         " 无法运行：参数太长（链接或名称超出了系统允许的命令行长度）");
  }
  if (error != 0) {
    session.ended = true;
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
    if (session.cancelled()) {
      stop(pid);
      session.ended = true;
      return cancelled_failure();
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
    session.ended = true;
    return Status::error(who(client) + " 的命令 " + program_name(client) + " 找不到或无法运行");
  }
  return Status::error(who(client) + " 的命令 " + program_name(client) +
                       (WIFEXITED(status)
                            ? " 以状态 " + std::to_string(WEXITSTATUS(status)) + " 结束（失败）"
                            : " 被信号 " + std::to_string(WTERMSIG(status)) + " 终止"));
}

}  // namespace

Status command_send(ClientSession& session, const MagnetItem& item) {
  std::vector<std::string> argv;
  for (const std::string& argument : session.client.command) {
    argv.push_back(fill(argument, item));
  }
  return run(session, std::move(argv));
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
