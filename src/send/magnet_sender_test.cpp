#include "send/magnet_sender.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>

#include "send/send_session.h"
#include "send/send_test_support.h"
#include "testing/raw_http_server.h"
#include "testing/wait_for.h"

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

// How many of `lines` begin with `start`.
size_t count_starting(const std::vector<std::string>& lines, const std::string& start) {
  return static_cast<size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); }));
}

// A batch is one session: qBittorrent sees one login before the links and
// one logout after them; Transmission is asked for its session id once.
TEST_F(SendToClients, BatchLogsInOnceAndOutAtItsEnd) {
  struct Case {
    ClientSettings client;
    int port;
    std::vector<std::pair<std::string, size_t>> requests;  // request line start, count
  };
  const auto port_of = [](const ClientSettings& client) {
    return std::stoi(client.address.substr(client.address.rfind(':') + 1));
  };
  const Case cases[] = {
      {qbittorrent_->settings(),
       port_of(qbittorrent_->settings()),
       {{"POST /api/v2/auth/login ", 1},
        {"POST /api/v2/torrents/add ", 3},
        {"POST /api/v2/auth/logout ", 1}}},
      // The first request is answered 409 with the session id.
      {transmission_->settings(),
       port_of(transmission_->settings()),
       {{"POST /transmission/rpc ", 4}}},
  };
  int n = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.client.name);
    testing::RequestRelay relay(c.port);
    ClientSettings client = c.client;
    client.address = relay.address();
    {
      SendSession session(client);
      for (int i = 0; i < 3; ++i) {
        const Status sent = session.send(magnet_item(test_magnet(++n)));
        EXPECT_TRUE(sent) << sent.message();
      }
    }
    const std::vector<std::string> lines = relay.request_lines();
    size_t total = 0;
    for (const auto& [start, count] : c.requests) {
      EXPECT_EQ(count_starting(lines, start), count) << start;
      total += count;
    }
    EXPECT_EQ(lines.size(), total);
    if (client.kind == ClientKind::kQbittorrent && !lines.empty()) {
      EXPECT_TRUE(lines.front().starts_with("POST /api/v2/auth/login "));
      EXPECT_TRUE(lines.back().starts_with("POST /api/v2/auth/logout "));
    }
  }
}

// A link without a name of its own reaches the client with the row's name,
// which the client lists before the torrent's metadata comes; a pasted link
// whose name was never encoded is encoded and sent.
TEST_F(SendToClients, LinksReachTheClientNamed) {
  struct Case {
    std::string link;
    std::string row_name;
    std::string listed;
  };
  const Case cases[] = {
      {"magnet:?xt=urn:btih:" + std::string(40, 'e'), "Row Name (2024) [1080p]",
       "Row Name (2024) [1080p]"},
      {"magnet:?xt=urn:btih:" + std::string(40, 'f') + "&dn=Show (2024) [x]&tr=udp://t.example:80",
       "", "Show (2024) [x]"},
  };
  const ClientSettings client = qbittorrent_->settings();
  for (const Case& c : cases) {
    const MagnetItem item = magnet_item(c.link, c.row_name);
    const Status sent = send_magnet(client, item);
    ASSERT_TRUE(sent) << sent.message();
    std::string listed;
    testing::wait_for([&] {
      for (const auto& torrent : qbittorrent_->torrents()) {
        if (torrent.value("hash", "") == item.hash) listed = torrent.value("name", "");
      }
      return !listed.empty();
    });
    EXPECT_EQ(listed, c.listed) << c.link;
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

// A client that takes the connection and never answers: the first link
// waits for the time-out, the others are not tried.
TEST(SendFailures, SilentClientEndsTheBatchAfterOneTimeOut) {
  test_servers::RawHttpServer silent(
      [](test_servers::RawHttpServer::Connection& connection) { connection.wait_until_closed(); });
  ClientSettings client;
  client.name = "silent";
  client.kind = ClientKind::kAria2;
  client.address = "127.0.0.1:" + std::to_string(silent.port());
  SendSession session(client);
  const Status first = session.send(magnet_item(test_magnet(30)));
  EXPECT_FALSE(first);
  EXPECT_NE(first.message().find("没有回应"), std::string::npos) << first.message();
  EXPECT_TRUE(session.ended());
  for (int n = 31; n < 33; ++n) {
    const Status next = session.send(magnet_item(test_magnet(n)));
    EXPECT_FALSE(next);
    EXPECT_EQ(next.message(), first.message());
  }
  EXPECT_EQ(silent.connections_accepted(), 1);
}

// The cancel flag ends a send in flight at once: a request the client never
// answers (its login too), or a command that would run for long.
TEST(SendFailures, CancelEndsASendInFlight) {
  test_servers::RawHttpServer silent(test_servers::RawHttpServer::stall_after(""));
  TempFolder folder{"korvane-send"};
  const std::filesystem::path started = folder.path() / "started";
  std::vector<ClientSettings> clients;
  for (ClientKind kind :
       {ClientKind::kTransmission, ClientKind::kQbittorrent, ClientKind::kAria2}) {
    ClientSettings client;
    client.name = client_kind_name(kind);
    client.kind = kind;
    client.address = "127.0.0.1:" + std::to_string(silent.port());
    client.user = kUser;
    client.password = kPassword;
    clients.push_back(client);
  }
  ClientSettings command;
  command.name = "command";
  command.kind = ClientKind::kCommand;
  command.command = {"/bin/sh", "-c", "touch \"$0\"; exec sleep 60", started.string()};
  clients.push_back(command);
  size_t requests = 0;
  for (const ClientSettings& client : clients) {
    SCOPED_TRACE(client.name);
    std::atomic<bool> cancel{false};
    SendSession session(client, &cancel);
    auto sending =
        std::async(std::launch::async, [&] { return session.send(magnet_item(test_magnet(40))); });
    if (client.kind == ClientKind::kCommand) {
      ASSERT_TRUE(testing::wait_for([&] { return std::filesystem::exists(started); }));
    } else {
      ASSERT_TRUE(silent.wait_for_requests(++requests, std::chrono::seconds(30)));
    }
    cancel = true;
    // A bound far below the client time-out of 15 s and the command's 60 s.
    ASSERT_EQ(sending.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    const Status status = sending.get();
    EXPECT_FALSE(status);
    EXPECT_EQ(status.message(), "发送已取消");
    EXPECT_TRUE(session.ended());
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
                           "magnet:?dn=a&tr=udp://t.example:80"}) {
    const Status status = send_magnet(client, magnet_item(link));
    EXPECT_FALSE(status) << link;
    EXPECT_NE(status.message().find("不是格式正确的磁力链接"), std::string::npos);
  }
  // An item made by hand is checked too.
  const MagnetItem raw{"magnet:?xt=urn:btih:0000000000000000000000000000000000000001&dn=a b", "",
                       ""};
  EXPECT_FALSE(send_magnet(client, raw));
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

// A command starts clean, whatever this process blocked, ignored or left
// open: no signal blocked or ignored, descriptors 0 to 2 only, and its
// standard output joined to standard error.
TEST(SendCommand, CommandStartsWithCleanSignalsAndDescriptors) {
  TempFolder folder{"korvane-send"};
  const std::filesystem::path out = folder.path() / "report";
  // Python ignores SIGPIPE and SIGXFSZ itself: the masks are read before,
  // by the shell that then becomes python, with its builtins only (the
  // shell blocks every signal while it starts a child).
  const char* report = R"(
import os, sys
lines = open(sys.argv[2]).read()
fds = []
for fd in range(1024):
    try:
        os.fstat(fd)
        fds.append(str(fd))
    except OSError:
        pass
same = os.fstat(1).st_ino == os.fstat(2).st_ino and os.fstat(1).st_dev == os.fstat(2).st_dev
with open(sys.argv[1], "w") as f:
    f.write(lines + "fds " + " ".join(fds) + "\njoined " + str(same) + "\n")
)";
  ClientSettings client;
  client.name = "mine";
  client.kind = ClientKind::kCommand;
  client.command = {"/bin/sh", "-c",
                    "while read -r k v; do case $k in SigBlk:|SigIgn:) echo \"$k $v\";; esac; done "
                    "< /proc/$$/status > \"$0.status\"; exec /usr/bin/python3 -c \"$1\" \"$0\" "
                    "\"$0.status\"",
                    out.string(), report};
  // As korvane-search runs: SIGINT and SIGTERM blocked, SIGPIPE ignored
  // (and SIGTERM too here), and a descriptor without close-on-exec.
  sigset_t blocked, before;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, &before);
  const sighandler_t term_before = signal(SIGTERM, SIG_IGN);
  const sighandler_t pipe_before = signal(SIGPIPE, SIG_IGN);
  const int leaked = open("/dev/null", O_RDONLY);
  ASSERT_GT(leaked, 2);
  const Status sent = send_magnet(client, magnet_item(test_magnet(50)));
  close(leaked);
  signal(SIGTERM, term_before);
  signal(SIGPIPE, pipe_before);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ASSERT_TRUE(sent) << sent.message();
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("SigBlk: 0000000000000000\n"), std::string::npos) << text.str();
  // The C library's own signals (32 and 33) aside, none ignored.
  const size_t ignored = text.str().find("SigIgn: ");
  ASSERT_NE(ignored, std::string::npos) << text.str();
  EXPECT_EQ(std::stoull(text.str().substr(ignored + 8, 16), nullptr, 16) & 0x7fffffffULL, 0u)
      << text.str();
  EXPECT_NE(text.str().find("fds 0 1 2\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("joined True\n"), std::string::npos) << text.str();
}

// An argument beyond what the system takes for one (a name of 200 KiB) is
// said as such.
TEST(SendCommand, ArgumentTooLongIsSaid) {
  ClientSettings client;
  client.name = "mine";
  client.kind = ClientKind::kCommand;
  client.command = {"/bin/true", "{name}"};
  const Status status =
      send_magnet(client, magnet_item(test_magnet(51), std::string(200 << 10, 'n')));
  EXPECT_FALSE(status);
  EXPECT_NE(status.message().find("参数太长"), std::string::npos) << status.message();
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
