#include "send/magnet_sender.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "send/send_test_support.h"

namespace korvane {
namespace {

using testing::Aria2Daemon;
using testing::QbittorrentDaemon;
using testing::TempFolder;
using testing::TransmissionDaemon;

// Credentials with characters that need escaping in a form and in Basic
// credentials.
constexpr char kUser[] = "korvane";
constexpr char kPassword[] = "pa:ss w&rd%=1";
constexpr char kWrongPassword[] = "not-the-password-42";

// A link without trackers: no client can reach out for it.
std::string test_magnet(int n, const std::string& name = "Test+Torrent") {
  char hash[41];
  std::snprintf(hash, sizeof hash, "%040x", n);
  return std::string("magnet:?xt=urn:btih:") + hash + "&dn=" + name;
}

bool holds(const std::vector<std::string>& hashes, const std::string& hash) {
  return std::find(hashes.begin(), hashes.end(), hash) != hashes.end();
}

// The three daemons, started once for every test of the suite.
class SendToClients : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    transmission_ = std::make_unique<TransmissionDaemon>(kUser, kPassword);
    qbittorrent_ = std::make_unique<QbittorrentDaemon>(kUser, kPassword);
    aria2_ = std::make_unique<Aria2Daemon>(kPassword);
    started_ = transmission_->start() && qbittorrent_->start() && aria2_->start();
  }
  static void TearDownTestSuite() {
    transmission_.reset();
    qbittorrent_.reset();
    aria2_.reset();
  }
  void SetUp() override { ASSERT_TRUE(started_) << "a client did not start"; }

  static inline std::unique_ptr<TransmissionDaemon> transmission_;
  static inline std::unique_ptr<QbittorrentDaemon> qbittorrent_;
  static inline std::unique_ptr<Aria2Daemon> aria2_;
  static inline bool started_ = false;
};

TEST_F(SendToClients, TransmissionAddsTheLinkAndListsItsHash) {
  const ClientSettings client = transmission_->settings();
  ASSERT_TRUE(test_client(client)) << test_client(client).message();
  const MagnetItem item = magnet_item(test_magnet(1));
  const Status sent = send_magnet(client, item);
  ASSERT_TRUE(sent) << sent.message();
  EXPECT_TRUE(holds(transmission_->hashes(), item.hash));
  // The same link again is no failure: the client has it.
  EXPECT_TRUE(send_magnet(client, item));
}

// The daemon's session id changes when it restarts: the next request gets a
// 409 with the new id and goes again with it.
TEST_F(SendToClients, TransmissionSessionIdThatExpiredIsRenewed) {
  const ClientSettings client = transmission_->settings();
  ASSERT_TRUE(send_magnet(client, magnet_item(test_magnet(2))));
  transmission_->stop();
  ASSERT_TRUE(transmission_->start());
  const MagnetItem item = magnet_item(test_magnet(3));
  const Status sent = send_magnet(client, item);
  ASSERT_TRUE(sent) << sent.message();
  EXPECT_TRUE(holds(transmission_->hashes(), item.hash));
}

TEST_F(SendToClients, QbittorrentLogsInAndAddsWithCategoryAndSavePath) {
  ClientSettings client = qbittorrent_->settings();
  // The address as a browser shows the Web UI's.
  client.address = "http://" + client.address + "/";
  client.category = "korvane-test";
  client.save_path = (std::filesystem::temp_directory_path() / "korvane-qb-save").string();
  ASSERT_TRUE(test_client(client)) << test_client(client).message();
  const MagnetItem item = magnet_item(test_magnet(4));
  const Status sent = send_magnet(client, item);
  ASSERT_TRUE(sent) << sent.message();
  // qBittorrent lists a magnet link once it has taken it in.
  nlohmann::json found;
  for (int i = 0; i < 100 && found.is_null(); ++i) {
    for (const auto& torrent : qbittorrent_->torrents()) {
      if (torrent.value("hash", "") == item.hash) found = torrent;
    }
    if (found.is_null()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(found.is_null()) << "qBittorrent does not list " << item.hash;
  EXPECT_EQ(found.value("category", ""), "korvane-test");
}

TEST_F(SendToClients, Aria2AddsTheLinkAsItsOnlyUri) {
  const ClientSettings client = aria2_->settings();
  ASSERT_TRUE(test_client(client)) << test_client(client).message();
  const MagnetItem item = magnet_item(test_magnet(5));
  const Status sent = send_magnet(client, item);
  ASSERT_TRUE(sent) << sent.message();
  EXPECT_TRUE(holds(aria2_->hashes(), item.hash));
}

// A wrong password is said as such, and the password is in no message.
TEST_F(SendToClients, WrongPasswordIsSaidWithoutThePassword) {
  for (ClientSettings client :
       {transmission_->settings(), qbittorrent_->settings(), aria2_->settings()}) {
    SCOPED_TRACE(client.name);
    client.password = kWrongPassword;
    for (const Status& status :
         {test_client(client), send_magnet(client, magnet_item(test_magnet(6)))}) {
      EXPECT_FALSE(status);
      EXPECT_TRUE(status.message().find("密码错误") != std::string::npos ||
                  status.message().find("令牌") != std::string::npos)
          << status.message();
      EXPECT_EQ(status.message().find(kWrongPassword), std::string::npos) << status.message();
    }
  }
  EXPECT_FALSE(holds(aria2_->hashes(), magnet_item(test_magnet(6)).hash));
  EXPECT_FALSE(holds(transmission_->hashes(), magnet_item(test_magnet(6)).hash));
}

// The client's own words when it refuses a link.
TEST_F(SendToClients, ClientsOwnRefusalIsQuoted) {
  ClientSettings client = transmission_->settings();
  client.save_path = "not/absolute";
  const Status status = send_magnet(client, magnet_item(test_magnet(11)));
  EXPECT_FALSE(status);
  EXPECT_NE(status.message().find("拒绝了请求：download directory path is not absolute"),
            std::string::npos)
      << status.message();
}

// An address that points at another client: no interface of the kind asked
// for is there.
TEST_F(SendToClients, AddressOfAnotherClientIsSaidToBeWrong) {
  const std::string aria2_address = aria2_->settings().address;
  const std::string qbittorrent_address = qbittorrent_->settings().address;
  ClientSettings transmission = transmission_->settings();
  transmission.address = aria2_address;
  ClientSettings aria2 = aria2_->settings();
  aria2.address = qbittorrent_address;
  ClientSettings qbittorrent = qbittorrent_->settings();
  qbittorrent.address = aria2_address;
  for (const ClientSettings& client : {transmission, aria2, qbittorrent}) {
    const Status status = send_magnet(client, magnet_item(test_magnet(10)));
    EXPECT_FALSE(status) << client.name;
    EXPECT_NE(status.message().find("地址有误"), std::string::npos) << status.message();
  }
}

// A client that is not running (nothing listens on its port).
TEST(SendFailures, ClientNotRunningIsSaid) {
  const int port = testing::free_loopback_port();
  for (ClientKind kind :
       {ClientKind::kTransmission, ClientKind::kQbittorrent, ClientKind::kAria2}) {
    ClientSettings client;
    client.name = "gone";
    client.kind = kind;
    client.address = "127.0.0.1:" + std::to_string(port);
    client.user = kUser;
    client.password = kPassword;
    for (const Status& status :
         {test_client(client), send_magnet(client, magnet_item(test_magnet(7)))}) {
      EXPECT_FALSE(status);
      EXPECT_NE(status.message().find("无法连接 gone"), std::string::npos) << status.message();
      EXPECT_NE(status.message().find("连接被拒绝"), std::string::npos) << status.message();
      EXPECT_EQ(status.message().find(kPassword), std::string::npos) << status.message();
    }
  }
}

// A link that is not well-formed never reaches a client.
TEST(SendFailures, MalformedLinkIsNeverSent) {
  TempFolder folder{"korvane-send"};
  ClientSettings client;
  client.name = "mine";
  client.kind = ClientKind::kCommand;
  client.command = {"touch", (folder.path() / "ran").string()};
  for (const char* link : {"magnet:?xt=urn:btih:1234", "http://example.org/x.torrent",
                           "magnet:?xt=urn:btih:0000000000000000000000000000000000000001&dn=a b"}) {
    const Status status = send_magnet(client, magnet_item(link));
    EXPECT_FALSE(status) << link;
    EXPECT_NE(status.message().find("不是格式正确的磁力链接"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "ran"));
}

// The command gets its arguments as they are, placeholders filled in: a
// name full of shell syntax reaches it verbatim and runs nothing. The
// password variable of the environment is not passed on.
TEST(SendCommand, ArgumentsReachTheProgramVerbatim) {
  TempFolder folder{"korvane-send"};
  const std::filesystem::path out = folder.path() / "args";
  const std::filesystem::path touched = folder.path() / "x";
  const std::filesystem::path kept = folder.path() / "y";
  std::filesystem::create_directories(kept);
  const std::string name = "$(touch " + touched.string() + "); rm -rf " + kept.string() +
                           " `touch " + touched.string() + "` {hash} \"'";
  ClientSettings client;
  client.name = "mine";
  client.kind = ClientKind::kCommand;
  // The shell below only writes its numbered arguments, one a line, and the
  // password variable; it never reads them as commands.
  client.command = {
      "/bin/sh",      "-c",     "printf '%s\\n' \"$@\" \"${KORVANE_SEND_PASSWORD-unset}\" > \"$0\"",
      out.string(),   "{name}", "{hash}",
      "link={magnet}"};
  ASSERT_TRUE(test_client(client));
  const MagnetItem item = magnet_item(test_magnet(8), name);
  setenv(kSendPasswordVariable, "pw-secret", 1);
  const Status sent = send_magnet(client, item);
  unsetenv(kSendPasswordVariable);
  ASSERT_TRUE(sent) << sent.message();
  std::ifstream in(out);
  std::string got_name, got_hash, got_link, got_password;
  std::getline(in, got_name);
  std::getline(in, got_hash);
  std::getline(in, got_link);
  std::getline(in, got_password);
  EXPECT_EQ(got_password, "unset");
  EXPECT_EQ(got_name, name);  // "{hash}" inside the name stays as it is
  EXPECT_EQ(got_hash, item.hash);
  EXPECT_EQ(got_link, "link=" + item.magnet);
  EXPECT_FALSE(std::filesystem::exists(touched));
  EXPECT_TRUE(std::filesystem::exists(kept));
}

TEST(SendCommand, FailuresOfTheCommandAreSaid) {
  struct Case {
    std::vector<std::string> command;
    const char* said;
  };
  const Case cases[] = {
      {{"/bin/sh", "-c", "exit 3"}, "以状态 3 结束"},
      {{"/bin/sh", "-c", "kill -TERM $$"}, "被信号 15 终止"},
      {{"korvane-no-such-program"}, "无法运行"},
      {{"/nonexistent/prog", "{magnet}"}, "无法运行"},
  };
  for (const Case& c : cases) {
    ClientSettings client;
    client.name = "mine";
    client.kind = ClientKind::kCommand;
    client.command = c.command;
    const Status status = send_magnet(client, magnet_item(test_magnet(9)));
    EXPECT_FALSE(status) << c.command[0];
    EXPECT_NE(status.message().find(c.said), std::string::npos) << status.message();
  }
  ClientSettings missing;
  missing.kind = ClientKind::kCommand;
  missing.command = {"korvane-no-such-program"};
  EXPECT_FALSE(test_client(missing));
  missing.command = {"sh"};
  EXPECT_TRUE(test_client(missing));
}

TEST(MagnetItem, HashAndNameComeFromTheLink) {
  struct Case {
    const char* link;
    const char* name;
    const char* hash;
    const char* display;
  };
  const Case cases[] = {
      {"magnet:?xt=urn:btih:ABCDEF0123456789ABCDEF0123456789ABCDEF01&dn=My%20Show+S01", "",
       "abcdef0123456789abcdef0123456789abcdef01", "My Show S01"},
      {"magnet:?xt=urn:btih:MFRGGZDFMZTWQ2LKNNWG23TPOBYXE43U&tr=udp%3A%2F%2Fx", "",
       "6162636465666768696a6b6c6d6e6f7071727374", ""},
      {"magnet:?xt=urn:btih:ABCDEF0123456789ABCDEF0123456789ABCDEF01&dn=x", "Row name",
       "abcdef0123456789abcdef0123456789abcdef01", "Row name"},
      {"not a link", "", "", ""},
  };
  for (const Case& c : cases) {
    const MagnetItem item = magnet_item(c.link, c.name);
    EXPECT_EQ(item.magnet, c.link);
    EXPECT_EQ(item.hash, c.hash) << c.link;
    EXPECT_EQ(item.name, c.display) << c.link;
  }
}

}  // namespace
}  // namespace korvane
