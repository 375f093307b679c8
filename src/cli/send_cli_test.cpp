// korvane-search --send-to, --pick and --list-clients against real clients
// on loopback.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli_test_support.h"
#include "demo/demo_sites.h"
#include "send/send_test_support.h"
#include "testing/raw_http_server.h"
#include "torrent/info_hash.h"
#include "torrent/magnet_link.h"

namespace korvane {
namespace {

constexpr char kToken[] = "tok en/secret";
constexpr char kTokenInAddress[] = "tok%20en%2Fsecret";
constexpr char kUser[] = "korvane";
constexpr char kPassword[] = "cli-password-77";

std::string link(int n) {
  char hash[41];
  std::snprintf(hash, sizeof hash, "%040x", 0x5e000 + n);
  return std::string("magnet:?xt=urn:btih:") + hash + "&dn=Link+" + std::to_string(n);
}

std::string hash_of(const std::string& magnet) {
  return normalize_info_hash(magnet_hash_text(magnet));
}

bool holds(const std::vector<std::string>& hashes, const std::string& hash) {
  return std::find(hashes.begin(), hashes.end(), hash) != hashes.end();
}

// aria2 and Transmission, started once for the suite.
class SendCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    aria2_ = std::make_unique<testing::Aria2Daemon>(kToken);
    transmission_ = std::make_unique<testing::TransmissionDaemon>(kUser, kPassword);
    started_ = aria2_->start() && transmission_->start();
  }
  static void TearDownTestSuite() {
    aria2_.reset();
    transmission_.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(started_);
    std::filesystem::remove(settings_file());
  }
  void TearDown() override { unsetenv("KORVANE_SEND_PASSWORD"); }

  static std::filesystem::path settings_file() {
    return test_config_home() / "korvane" / "engines.json";
  }
  static std::string aria2_address() {
    return std::string("aria2://") + kTokenInAddress +
           "@127.0.0.1:" + std::to_string(aria2_->port());
  }

  static inline std::unique_ptr<testing::Aria2Daemon> aria2_;
  static inline std::unique_ptr<testing::TransmissionDaemon> transmission_;
  static inline bool started_ = false;
};

TEST_F(SendCli, LinksGivenAndFromStandardInputAreAllSent) {
  const Outcome outcome = run_search({"--send-to", aria2_address(), link(1), "-"}, {},
                                     link(2) + "\n\n  " + link(3) + " \n");
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  for (int n : {1, 2, 3}) EXPECT_TRUE(holds(aria2_->hashes(), hash_of(link(n)))) << n;
  EXPECT_NE(outcome.err.find("已发送到"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.err.find("secret"), std::string::npos) << outcome.err;
}

// One link the client cannot take: the others still go, and the exit status
// says that not all did.
TEST_F(SendCli, ExitStatusSaysWhenALinkWasNotAccepted) {
  const Outcome outcome =
      run_search({"--send-to", aria2_address(), "magnet:?xt=urn:btih:nothash", link(4)});
  EXPECT_EQ(outcome.exit_code, 5) << outcome.err;
  EXPECT_TRUE(holds(aria2_->hashes(), hash_of(link(4))));
  EXPECT_NE(outcome.err.find("不是格式正确的磁力链接"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("共 2 个链接，1 个已被"), std::string::npos) << outcome.err;

  // A client that cannot be reached ends the batch at its first link.
  const Outcome gone = run_search(
      {"--send-to", "aria2://x@127.0.0.1:" + std::to_string(testing::free_loopback_port()), link(5),
       link(50), link(51)});
  EXPECT_EQ(gone.exit_code, 5);
  const size_t said = gone.err.find("无法连接");
  EXPECT_NE(said, std::string::npos) << gone.err;
  EXPECT_EQ(gone.err.find("无法连接", said + 1), std::string::npos) << gone.err;
  EXPECT_NE(gone.err.find("已停止发送，其余 2 个链接没有发送"), std::string::npos) << gone.err;
}

// SIGINT and SIGTERM end a send to a client that never answers at once,
// with the exit status of the signal: links given, and rows picked after a
// search.
TEST_F(SendCli, SignalEndsASend) {
  test_servers::RawHttpServer silent(test_servers::RawHttpServer::stall_after(""));
  const std::string address = "aria2://127.0.0.1:" + std::to_string(silent.port());
  const std::vector<std::vector<std::string>> commands = {
      {"--send-to", address, link(60), link(61)},
      {"--demo", "-q", "-f", "json", "--send-to", address, "--pick", "all", "电影"},
  };
  size_t requests = 0;
  for (const std::vector<std::string>& command : commands) {
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
      SCOPED_TRACE(command.front() + " " + std::to_string(signal));
      std::chrono::steady_clock::time_point signalled;
      const size_t seen = ++requests;
      const Outcome outcome = run_search(command, [&, signal = signal](pid_t pid) {
        if (silent.wait_for_requests(seen, std::chrono::seconds(60))) {
          signalled = std::chrono::steady_clock::now();
          kill(pid, signal);
        }
      });
      // Far below the client's time-out of 15 s a link.
      EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
      EXPECT_EQ(outcome.exit_code, status) << outcome.err;
      EXPECT_NE(outcome.err.find("发送已中止"), std::string::npos) << outcome.err;
      EXPECT_EQ(silent.requests().size(), seen);
    }
  }
}

// A command client that writes to its standard output leaves korvane-search's
// own output alone: the rows stay JSON, the command's words go to standard
// error.
TEST_F(SendCli, CommandClientKeepsTheRowsOutput) {
  std::filesystem::create_directories(settings_file().parent_path());
  std::ofstream(settings_file())
      << nlohmann::json{{"clients",
                         {{{"name", "talker"},
                           {"kind", "command"},
                           {"command", {"/bin/sh", "-c", "echo added \"$0\"", "{hash}"}}}}}}
             .dump();
  const Outcome outcome =
      run_search({"--demo", "-q", "-f", "json", "--send-to", "talker", "--pick", "1-2", "电影"});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  const nlohmann::json rows = nlohmann::json::parse(outcome.out, nullptr, false);
  ASSERT_TRUE(rows.is_array() && rows.size() >= 2) << outcome.out;
  EXPECT_NE(outcome.err.find("added " + hash_of(rows[1]["magnet"])), std::string::npos)
      << outcome.err;
}

// A pasted link whose name was never encoded is taken as --swarm takes it.
TEST_F(SendCli, PastedLinkWithUnencodedNameIsSent) {
  const std::string pasted =
      "magnet:?xt=urn:btih:" + std::string(40, 'c') + "&dn=Show (2024) [1080p] 第1集";
  const Outcome outcome = run_search({"--send-to", aria2_address(), pasted});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_TRUE(holds(aria2_->hashes(), std::string(40, 'c')));
  EXPECT_NE(outcome.err.find("Show (2024) [1080p] 第1集"), std::string::npos) << outcome.err;
}

// A line of standard input longer than any link is refused, naming it,
// before anything is sent or checked.
TEST_F(SendCli, TooLongLineOfStandardInputIsRefused) {
  // A little more than the cap: what is left unread fits in the pipe.
  const std::string input = link(70) + "\n" + link(71) + std::string(70 << 10, 'x') + "\n";
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"--send-to", aria2_address(), "-"},
        std::vector<std::string>{"--swarm", "-"}}) {
    const Outcome outcome = run_search(command, {}, input);
    EXPECT_EQ(outcome.exit_code, 2) << command.front();
    EXPECT_NE(outcome.err.find("标准输入的第 2 行超过 64 KiB"), std::string::npos) << outcome.err;
  }
  EXPECT_FALSE(holds(aria2_->hashes(), hash_of(link(70))));
}

// A password kept out of the command line: from the environment.
TEST_F(SendCli, PasswordComesFromTheEnvironment) {
  const std::string address = transmission_->settings().address;
  const Outcome without = run_search({"--send-to", "transmission://korvane@" + address, link(6)});
  EXPECT_EQ(without.exit_code, 5);
  EXPECT_NE(without.err.find("密码错误"), std::string::npos) << without.err;
  setenv("KORVANE_SEND_PASSWORD", kPassword, 1);
  const Outcome with = run_search({"--send-to", "transmission://korvane@" + address, link(6)});
  EXPECT_EQ(with.exit_code, 0) << with.err;
  EXPECT_TRUE(holds(transmission_->hashes(), hash_of(link(6))));
}

// Clients by name from the settings; --list-clients never shows a password.
TEST_F(SendCli, NamedClientsFromTheSettingsAndTheirList) {
  std::filesystem::create_directories(settings_file().parent_path());
  std::ofstream(settings_file()) << nlohmann::json{
      {"clients",
       {{{"name", "box"},
         {"kind", "transmission"},
         {"address", transmission_->settings().address},
         {"user", kUser},
         {"password", kPassword}},
        {{"name", "dl"},
         {"kind", "aria2"},
         {"address", aria2_->settings().address},
         {"token", kToken}}}}}.dump();
  // Written here, not by korvane: readable by others, which is said.
  std::filesystem::permissions(settings_file(), std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add);
  const Outcome list = run_search({"--list-clients"});
  EXPECT_EQ(list.exit_code, 0) << list.err;
  EXPECT_NE(list.err.find("其他用户也能读取这个文件；请运行 chmod 600"), std::string::npos)
      << list.err;
  EXPECT_NE(list.out.find("box\ttransmission\t127.0.0.1:"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("密码已设置"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find(kPassword), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("secret"), std::string::npos) << list.out;

  std::filesystem::permissions(
      settings_file(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const Outcome sent = run_search({"--send-to", "box", link(7)});
  EXPECT_EQ(sent.exit_code, 0) << sent.err;
  EXPECT_EQ(sent.err.find("其他用户"), std::string::npos) << sent.err;
  EXPECT_TRUE(holds(transmission_->hashes(), hash_of(link(7))));
  EXPECT_EQ(run_search({"--send-to", "dl", link(8)}).exit_code, 0);
  EXPECT_TRUE(holds(aria2_->hashes(), hash_of(link(8))));

  const Outcome unknown = run_search({"--send-to", "nope", link(9)});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_NE(unknown.err.find("没有名为 \"nope\" 的客户端（设置文件中有：box、dl）"),
            std::string::npos)
      << unknown.err;
}

// A password written inside a client's or the proxy's address is a password
// too: --list-clients leaves it out and the warning about a settings file
// that others can read counts it. No client needs to run for the list.
TEST(SendCliList, APasswordInsideAnAddressIsNeverShown) {
  const std::filesystem::path file = test_config_home() / "korvane" / "engines.json";
  std::filesystem::create_directories(file.parent_path());
  const std::pair<nlohmann::json, const char*> cases[] = {
      {{{"clients",
         {{{"name", "qb"},
           {"kind", "qbittorrent"},
           {"address", "http://admin:s3cr%40t@127.0.0.1:1/api"}}}}},
       "qb\tqbittorrent\thttp://127.0.0.1:1/api\t密码已设置"},
      {{{"proxy", "socks5h://me:s3cr%40t@127.0.0.1:1"},
        {"clients", {{{"name", "mine"}, {"kind", "command"}, {"command", {"/bin/true"}}}}}},
       "mine\tcommand\t/bin/true"},
  };
  for (const auto& [settings, line] : cases) {
    std::ofstream(file) << settings.dump();
    std::filesystem::permissions(file, std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    const Outcome list = run_search({"--list-clients"});
    EXPECT_EQ(list.exit_code, 0) << list.err;
    EXPECT_NE(list.out.find(line), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("s3cr"), std::string::npos) << list.out;
    EXPECT_EQ(list.err.find("s3cr"), std::string::npos) << list.err;
    EXPECT_NE(list.err.find("中有密码或令牌，但其他用户也能读取这个文件"), std::string::npos)
        << list.err;
  }
  std::filesystem::remove(file);
}

// --pick after a search: the rows named, as they were written, go to the
// client; a row past the end is said and makes the exit status 5.
TEST_F(SendCli, PickedRowsOfASearchAreSent) {
  const Outcome search = run_search(
      {"--demo", "-q", "-f", "json", "--send-to", aria2_address(), "--pick", "1,3", "电影"});
  EXPECT_EQ(search.exit_code, 0) << search.err;
  const nlohmann::json rows = nlohmann::json::parse(search.out, nullptr, false);
  ASSERT_TRUE(rows.is_array() && rows.size() >= 3) << search.out;
  const std::vector<std::string> hashes = aria2_->hashes();
  EXPECT_TRUE(holds(hashes, hash_of(rows[0]["magnet"])));
  EXPECT_FALSE(holds(hashes, hash_of(rows[1]["magnet"])));
  EXPECT_TRUE(holds(hashes, hash_of(rows[2]["magnet"])));

  const std::string past = std::to_string(rows.size() + 1);
  const Outcome beyond = run_search(
      {"--demo", "-f", "json", "--send-to", aria2_address(), "--pick", "2," + past, "电影"});
  EXPECT_EQ(beyond.exit_code, 5) << beyond.err;
  EXPECT_NE(beyond.err.find("没有第 " + past + " 行"), std::string::npos) << beyond.err;
  EXPECT_TRUE(holds(aria2_->hashes(), hash_of(rows[1]["magnet"])));
}

// --offline picks from the rows the local library kept.
TEST_F(SendCli, PickedRowsOfTheLibraryAreSent) {
  DemoSites demo;
  ASSERT_TRUE(demo.start(DemoOptions{}));
  const Outcome search = run_search({"--host", "1=" + demo.host(), "-q", "-f", "json", "电影"});
  ASSERT_EQ(search.exit_code, 0) << search.err;
  // An aria2 of its own, which holds nothing yet.
  testing::Aria2Daemon aria2(kToken);
  ASSERT_TRUE(aria2.start());
  const Outcome offline =
      run_search({"--offline", "-f", "json", "--send-to",
                  "aria2://" + std::string(kTokenInAddress) + "@" + aria2.settings().address,
                  "--pick", "2-3", "电影"});
  EXPECT_EQ(offline.exit_code, 0) << offline.err;
  const nlohmann::json kept = nlohmann::json::parse(offline.out, nullptr, false);
  ASSERT_TRUE(kept.is_array() && kept.size() >= 3) << offline.out;
  const std::vector<std::string> hashes = aria2.hashes();
  EXPECT_EQ(hashes.size(), 2u);
  EXPECT_FALSE(holds(hashes, hash_of(kept[0]["magnet"])));
  EXPECT_TRUE(holds(hashes, hash_of(kept[1]["magnet"])));
  EXPECT_TRUE(holds(hashes, hash_of(kept[2]["magnet"])));
}

}  // namespace
}  // namespace korvane
