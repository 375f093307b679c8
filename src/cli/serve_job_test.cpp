#include "cli/serve_job.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "cli/cli_test_support.h"
#include "testing/loopback_port.h"
#include "testing/wait_for.h"
#include "user/user_settings.h"

namespace korvane::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Only loopback addresses listen without the warning.
TEST(ServeJob, OnlyLoopbackAddressesCountAsThisMachine) {
  for (const char* address : {"127.0.0.1", "127.1.2.3", "::1", "localhost", "::ffff:127.0.0.1"}) {
    EXPECT_TRUE(is_loopback_address(address)) << address;
  }
  for (const char* address : {"0.0.0.0", "::", "192.168.1.2", "example.org", "127x", "1.127.0.0"}) {
    EXPECT_FALSE(is_loopback_address(address)) << address;
  }
}

// Whether the process `pid` has ended: it is left for run_program to reap,
// or already reaped by it.
bool ended(pid_t pid) {
  siginfo_t info{};
  const int waited = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  return waited == 0 ? info.si_pid == pid : errno == ECHILD;
}

// korvane-search --serve on `port` with `more` options; `while_serving` is
// called once it listens, then the server gets SIGTERM (and SIGKILL when it
// has not ended 10 s later).
Outcome serve(int port, std::vector<std::string> more,
              const std::function<void(pid_t)>& while_serving = {}) {
  std::vector<std::string> args{"--serve", "--listen", "127.0.0.1:" + std::to_string(port)};
  args.insert(args.end(), more.begin(), more.end());
  return run_search(args, [&](pid_t pid) {
    if (testing::wait_for([&] { return testing::loopback_port_answers(port) || ended(pid); }) &&
        !ended(pid) && while_serving) {
      while_serving(pid);
    }
    kill(pid, SIGTERM);
    if (!testing::wait_for([&] { return ended(pid); }, std::chrono::seconds(10))) {
      kill(pid, SIGKILL);
    }
  });
}

// A client sending its request a byte at a time does not hold the server
// up when it is told to stop.
TEST(ServeJob, SigtermEndsTheServerWhileAClientTrickles) {
  const int port = testing::free_loopback_port();
  std::atomic<bool> stop_trickling{false};
  Clock::duration took{};
  const Outcome outcome = serve(port, {"--demo"}, [&](pid_t pid) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = testing::loopback_address(port);
    ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::thread trickle([&] {
      const std::string head =
          "GET /api?t=caps HTTP/1.1\r\nHost: a\r\nX-Slow: " + std::string(1000, 'z');
      for (size_t i = 0; i < head.size() && !stop_trickling; ++i) {
        if (send(fd, head.data() + i, 1, MSG_NOSIGNAL) != 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto sent = Clock::now();
    kill(pid, SIGTERM);
    testing::wait_for([&] { return ended(pid); }, std::chrono::seconds(10));
    took = Clock::now() - sent;
    stop_trickling = true;
    trickle.join();
    close(fd);
  });
  EXPECT_FALSE(outcome.killed) << outcome.err;
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_LT(took, std::chrono::seconds(2));
}

// The port is the first server's: a second one fails and names it.
TEST(ServeJob, ASecondServerOnThePortFailsNamingIt) {
  const int port = testing::free_loopback_port();
  Outcome second;
  const Outcome first = serve(port, {"--demo"}, [&](pid_t) {
    second = run_search(
        {"--serve", "--demo", "--listen", "127.0.0.1:" + std::to_string(port)}, [](pid_t pid) {
          // It ends by itself; a second server that serves is stopped.
          if (!testing::wait_for([&] { return ended(pid); }, std::chrono::seconds(10))) {
            kill(pid, SIGTERM);
          }
        });
  });
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_NE(second.exit_code, 0);
  EXPECT_NE(second.err.find("端口 " + std::to_string(port) + " 已被占用"), std::string::npos)
      << second.err;
}

// Started with no engine's site set up, the server says so, naming them.
TEST(ServeJob, AServerWhoseEnginesHaveNoSiteWarnsOfThem) {
  const Outcome outcome = serve(testing::free_loopback_port(), {});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("警告：这些引擎还没有设置站点地址"), std::string::npos) << outcome.err;
  for (const char* label : {"引擎1", "引擎2", "引擎3", "引擎4"}) {
    EXPECT_NE(outcome.err.find(label), std::string::npos) << label << "\n" << outcome.err;
  }
  const Outcome demo = serve(testing::free_loopback_port(), {"--demo"});
  EXPECT_EQ(demo.err.find("警告"), std::string::npos) << demo.err;
}

// Servers started for the first time at once agree on one API key.
TEST(ServeJob, FirstStartsAtOnceGetOneApiKey) {
  for (int round = 0; round < 5; ++round) {
    std::filesystem::remove(settings_path());
    std::vector<std::string> keys(4);
    std::vector<std::thread> starts;
    for (std::string& key : keys) {
      starts.emplace_back([&key] { key = run_search({"--serve", "--show-api-key"}).out; });
    }
    for (std::thread& start : starts) start.join();
    UserSettings settings;
    ASSERT_TRUE(read_settings(settings_path(), settings));
    ASSERT_TRUE(is_api_key(settings.serve_api_key));
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()),
              std::set<std::string>{settings.serve_api_key + "\n"})
        << "round " << round;
  }
}

}  // namespace
}  // namespace korvane::cli
