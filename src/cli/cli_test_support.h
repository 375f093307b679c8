// Running korvane-search from a test: its exit status and both outputs, in
// an environment of its own (a fresh config folder, no proxy variables).
#ifndef KORVANE_CLI_CLI_TEST_SUPPORT_H_
#define KORVANE_CLI_CLI_TEST_SUPPORT_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace korvane {

// The config folder of this test program's runs of korvane-search
// (XDG_CONFIG_HOME, with XDG_DATA_HOME and XDG_STATE_HOME inside it), empty
// at the start; the proxy variables are cleared so
// that the machine's settings cannot reach the tests.
inline const std::filesystem::path& test_config_home() {
  static const std::filesystem::path home = [] {
    auto dir = std::filesystem::temp_directory_path() /
               ("korvane_cli_config_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    // The local library and the state folder (the hosts that answered) too.
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                             "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"}) {
      unsetenv(name);
    }
    return dir;
  }();
  static const struct Cleanup {
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove_all(home, ignored);
    }
  } cleanup;
  return home;
}
inline const bool kTestConfigHomeSet = !test_config_home().empty();

struct Outcome {
  int exit_code = -1;
  bool killed = false;  // ended by a signal, not by exit
  std::string out;
  std::string err;
};

// Runs the program `args[0]` (a path) with the rest of `args`;
// `while_running` is called with its pid. Its standard input reads `input`
// when given, else it is this program's.
inline Outcome run_program(std::vector<std::string> args,
                           const std::function<void(pid_t)>& while_running = {},
                           const std::string& input = "") {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int out_pipe[2], err_pipe[2];
  EXPECT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err_pipe, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  int in_pipe[2] = {-1, -1};
  if (!input.empty()) {
    EXPECT_EQ(pipe2(in_pipe, O_CLOEXEC), 0);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  }
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (!input.empty()) {
    close(in_pipe[0]);
    // A pipe's buffer holds the few links a test gives.
    EXPECT_EQ(write(in_pipe[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(in_pipe[1]);
  }
  std::thread poke;
  if (while_running) poke = std::thread(while_running, pid);

  Outcome outcome;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  for (int open_fds = 2; open_fds > 0;) {
    poll(fds, 2, -1);
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, n);
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (poke.joinable()) poke.join();
  outcome.killed = WIFSIGNALED(status);
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

// Runs korvane-search with `args`; `while_running` is called with its pid.
inline Outcome run_search(std::vector<std::string> args,
                          const std::function<void(pid_t)>& while_running = {},
                          const std::string& input = "") {
  args.insert(args.begin(), KORVANE_SEARCH_BIN);
  return run_program(std::move(args), while_running, input);
}

inline std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/engines/samples/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace korvane

#endif  // KORVANE_CLI_CLI_TEST_SUPPORT_H_
