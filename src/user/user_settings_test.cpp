/*
 * Checks the settings reader, writers and validators against one another. A table of settings
 * texts runs through parse_settings; each case compares the result with default UserSettings
 * changed only by the keys that are good, and looks for each expected fault text inside the one
 * returned message. The SettingsFolder tests write a file, change one key with a save_setting_*
 * call, then read the file back with read_settings into a fresh struct to see that key and the
 * rest of the file. The remaining tests feed good and bad strings straight to is_web_address,
 * is_valid_proxy and settings_hold_passwords.
 */
#include "user/user_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "testing/settings_folder.h"

namespace korvane {
namespace {

// A bad entry leaves its field at the default while good entries beside it are still read, so each
// case lists what changes from the defaults and which fault fragments the message must hold; the
// status is OK exactly when that list is empty.
TEST(SettingKeys, EachKeyTakesItsKindAndEveryOtherValueIsNamed) {
  struct {
    const char* text;
    std::function<void(UserSettings&)> change;  // from the defaults
    std::vector<std::string> faults;            // each in the message
  } const cases[] = {
      {"{}", [](UserSettings&) {}, {}},
      {R"({"hosts": {"引擎1": "a.example", "2": "[::1]:8"}})",
       [](UserSettings& s) {
         // A host may be keyed by a label or a number, and a bracketed IPv6 address with a port is
         // taken.
         s.hosts = {{"引擎1", "a.example"}, {"2", "[::1]:8"}};
       },
       {}},
      {R"({"proxy": "socks5h://u:p@proxy:1080"})",
       [](UserSettings& s) { s.proxy = "socks5h://u:p@proxy:1080"; },
       {}},
      {R"({"proxy": ""})", [](UserSettings&) {}, {}},
      {R"({"notice": false})", [](UserSettings& s) { s.notice = false; }, {}},
      {R"({"notice_url": "https://example.org/n"})",
       [](UserSettings& s) { s.notice_url = "https://example.org/n"; },
       {}},
      {R"({"library": false})", [](UserSettings& s) { s.library = false; }, {}},
      {R"({"library_max_rows": 5})", [](UserSettings& s) { s.library_max_rows = 5; }, {}},
      {R"({"library": 0})", [](UserSettings&) {}, {"library 应为 true 或 false"}},
      {R"({"library_max_rows": 0})", [](UserSettings&) {}, {"library_max_rows 应为正整数"}},
      {R"({"library_max_rows": 2.5})", [](UserSettings&) {}, {"library_max_rows 应为正整数"}},
      {R"({"library_max_rows": "9"})", [](UserSettings&) {}, {"library_max_rows 应为正整数"}},
      {R"({"notice": 1})", [](UserSettings&) {}, {"notice 应为 true 或 false"}},
      {R"({"proxy": 8080})", [](UserSettings&) {}, {"proxy 应为"}},
      {R"({"hosts": {"1": "a b", "2": "b.example"}})",
       [](UserSettings& s) {
         // The bad host "a b" is dropped alone: the good host "2" in the same object is still
         // kept.
         s.hosts = {{"2", "b.example"}};
       },
       {"hosts.1 应为主机名[:端口]"}},
      {R"({"swarm_trackers": ["udp://t.example:1337/announce", "https://t.example/a"]})",
       [](UserSettings& s) {
         s.swarm_trackers = {"udp://t.example:1337/announce", "https://t.example/a"};
       },
       {}},
      {R"({"swarm_trackers": ["udp://t.example/announce", "ftp://t", 5, "http://t/a"]})",
       [](UserSettings& s) { s.swarm_trackers = {"http://t/a"}; },
       {"\"udp://t.example/announce\" 应为", "\"ftp://t\" 应为", "5 应为"}},
      {R"({"swarm_trackers": "udp://t.example:1"})",
       [](UserSettings&) {},
       {"swarm_trackers 应为 tracker 地址的列表"}},
      {R"({"swarm_timeout_seconds": 5, "swarm_concurrency": 64, "swarm_rows": 0})",
       [](UserSettings& s) {
         // 64 is kMaxSwarmConcurrency, so the top bound itself is accepted; swarm_rows 0 equals
         // the default and changes nothing.
         s.swarm_timeout_seconds = 5;
         s.swarm_concurrency = 64;
       },
       {}},
      {R"({"swarm_timeout_seconds": 601, "swarm_concurrency": 0, "swarm_rows": -1})",
       [](UserSettings&) {},
       {"swarm_timeout_seconds 应为 1 到 600 的整数", "swarm_concurrency 应为 1 到 64 的整数",
        "swarm_rows 应为 0 到 1000 的整数"}},
      {R"({"swarm_dht": false, "swarm_listen": true, "swarm_rows": 20})",
       [](UserSettings& s) {
         // 20 lies inside the 0 to 1000 range that the previous case's message names for
         // swarm_rows.
         s.swarm_dht = false;
         s.swarm_listen = true;
         s.swarm_rows = 20;
       },
       {}},
      {R"({"swarm_listen": "yes"})", [](UserSettings&) {}, {"swarm_listen 应为 true 或 false"}},
      {R"({"serve_api_key": "0123456789abcdef0123456789abcdef", "serve_time_budget_seconds": 5,
           "serve_live_searches": 2})",
       [](UserSettings& s) {
         // A key of 32 lower-case hex digits is taken; the next case shows the same digits in
         // upper case are refused.
         s.serve_api_key = "0123456789abcdef0123456789abcdef";
         s.serve_time_budget_seconds = 5;
         s.serve_live_searches = 2;
       },
       {}},
      {R"({"serve_api_key": "0123456789ABCDEF0123456789ABCDEF", "serve_time_budget_seconds": 0,
           "serve_live_searches": 0})",
       [](UserSettings&) {},
       {"serve_api_key 应为 32 位十六进制数字", "serve_time_budget_seconds 应为 1 到 300 的整数",
        "serve_live_searches 应为 1 到 64 的整数"}},
      // The good keys are read beside the bad ones, and each bad one is named.
      {R"({"notice": false, "proxy": "ftp://x", "Library": true, "library": "yes"})",
       [](UserSettings& s) { s.notice = false; },
       {"proxy 应为", "不认识的设置 \"Library\"", "library 应为 true 或 false"}},
  };
  // Both structs start from defaults in each pass, so no case sees another's values.
  for (const auto& c : cases) {
    UserSettings settings;
    const Status status = parse_settings(c.text, "s.json", settings);
    UserSettings expected;
    c.change(expected);
    // Equality of the whole struct proves at once that good keys were read and refused keys left
    // nothing behind.
    EXPECT_EQ(settings, expected) << c.text;
    EXPECT_EQ(status.ok(), c.faults.empty()) << c.text;
    // Faults are matched as substrings, so several faults must all appear in the single message.
    for (const std::string& fault : c.faults) {
      EXPECT_NE(status.message().find(fault), std::string::npos)
          << c.text << ": " << status.message();
    }
  }
}

using testing::SettingsFolder;

// The file starts with only a proxy, which every save below must leave in place.
TEST_F(SettingsFolder, SavingTheRowsToCheckKeepsTheRestOfTheFile) {
  write_settings(R"({"proxy": "socks5://127.0.0.1:1080"})");
  UserSettings settings_read;
  ASSERT_TRUE(save_setting_swarm_rows(settings(), 20));
  ASSERT_TRUE(read_settings(settings(), settings_read));
  EXPECT_EQ(settings_read.swarm_rows, 20);
  EXPECT_EQ(settings_read.proxy, "socks5://127.0.0.1:1080");
  // 1001 and -1 lie outside 0 to 1000 and are refused.
  EXPECT_FALSE(save_setting_swarm_rows(settings(), 1001));
  EXPECT_FALSE(save_setting_swarm_rows(settings(), -1));
  // Saving 0 removes the key, and reading then gives the default 0.
  ASSERT_TRUE(save_setting_swarm_rows(settings(), 0));
  // The struct is reset so the checked values come from this read alone.
  settings_read = {};
  ASSERT_TRUE(read_settings(settings(), settings_read));
  EXPECT_EQ(settings_read.swarm_rows, 0);
  EXPECT_EQ(settings_read.proxy, "socks5://127.0.0.1:1080");
}

TEST_F(SettingsFolder, TheDhtSwitchIsSavedAndTheDefaultLeavesNoKey) {
  write_settings(R"({"swarm_rows": 5})");
  ASSERT_TRUE(save_setting_swarm_dht(settings(), false));
  UserSettings settings_read;
  ASSERT_TRUE(read_settings(settings(), settings_read));
  EXPECT_FALSE(settings_read.swarm_dht);
  EXPECT_EQ(settings_read.swarm_rows, 5);
  ASSERT_TRUE(save_setting_swarm_dht(settings(), true));
  settings_read = {};
  ASSERT_TRUE(read_settings(settings(), settings_read));
  EXPECT_TRUE(settings_read.swarm_dht);
  // The raw text is read to show that saving the default true deletes swarm_dht instead of writing
  // true.
  std::ifstream file(settings());
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("swarm_dht"), std::string::npos) << text;
}

TEST(WebAddress, HttpOrHttpsWithAHost) {
  // The scheme is matched regardless of case, and a port, path and query are all allowed.
  for (const char* good : {"http://a", "https://example.org/n.txt?x=1", "HTTP://127.0.0.1:8/"}) {
    EXPECT_TRUE(is_web_address(good)) << good;
  }
  // Refused: no scheme, another scheme, an empty host (also with a path after it), a blank, and a
  // control character.
  for (const char* bad :
       {"", "example.org", "ftp://a", "http://", "http:///n", "http://a b", "http://a/\n"}) {
    EXPECT_FALSE(is_web_address(bad)) << bad;
  }
}

// The settings file's permission warning counts every password and token,
// also one written inside an address.
TEST(SettingsPasswords, APasswordInsideAnAddressCounts) {
  // Builds a client named "c"; for aria2 the password field holds the token, as the reader stores
  // "token" there.
  const auto client = [](ClientKind kind, const char* address, const char* password) {
    ClientSettings c;
    c.name = "c";
    c.kind = kind;
    c.address = address;
    c.password = password;
    return c;
  };
  struct Case {
    const char* proxy;
    std::vector<ClientSettings> clients;
    bool passwords;
  };
  // A password counts whether it is a field or written as user:pw@ or token@ before the host; an
  // "@" that appears only in the path does not.
  const Case cases[] = {
      {"", {}, false},
      {"socks5://127.0.0.1:1080", {client(ClientKind::kAria2, "127.0.0.1:6800", "")}, false},
      {"socks5://me:pw@127.0.0.1:1080", {}, true},
      {"", {client(ClientKind::kTransmission, "127.0.0.1:9091", "pw")}, true},
      {"", {client(ClientKind::kQbittorrent, "http://admin:pw@127.0.0.1:8080", "")}, true},
      {"", {client(ClientKind::kAria2, "http://token@127.0.0.1:6800/jsonrpc", "")}, true},
      {"", {client(ClientKind::kQbittorrent, "http://127.0.0.1:8080/a@b", "")}, false},
  };
  for (const Case& c : cases) {
    UserSettings settings;
    settings.proxy = c.proxy;
    settings.clients = c.clients;
    EXPECT_EQ(settings_hold_passwords(settings), c.passwords)
        << c.proxy << " " << (c.clients.empty() ? "" : c.clients[0].address);
  }
}

TEST(Proxy, TakesWhatLibcurlTakes) {
  // An address without a scheme is taken, an upper-case scheme is taken, and "" means no proxy.
  for (const char* good : {"", "127.0.0.1:3128", "http://proxy:8080", "socks5://127.0.0.1:1080",
                           "socks5h://user:pw@proxy:1080", "HTTPS://proxy"}) {
    EXPECT_TRUE(is_valid_proxy(good)) << good;
  }
  // Refused: an unlisted scheme, an empty host, port 0, a blank, and a path after the host.
  for (const char* bad : {"ftp://proxy", "http://", "proxy:0", "a b:80", "http://x/y"}) {
    EXPECT_FALSE(is_valid_proxy(bad)) << bad;
  }
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// The clients: each entry read or its fault named by its place, never with
// a password in the message.
TEST(SettingKeys, ClientsAreReadAndEachBadOneIsNamed) {
  // Four good entries come first, then seven bad ones, each refused and named by its index in the
  // array.
  UserSettings settings;
  const Status status = parse_settings(R"({"clients": [
      {"name": "nas", "kind": "transmission", "address": "nas:9091", "user": "me",
       "password": "pw-1", "save_path": "/srv"},
      {"name": "qb", "kind": "qbittorrent", "address": "http://127.0.0.1:8080/",
       "user": "admin", "password": "pw-2", "category": "tv"},
      {"name": "aria", "kind": "aria2", "address": "127.0.0.1:6800", "token": "tk-3"},
      {"name": "mine", "kind": "command", "command": ["/bin/add", "{magnet}"]},
      {"name": "nas", "kind": "aria2", "address": "x:1"},
      {"name": "bad1", "kind": "deluge", "address": "x:1", "password": "pw-4"},
      {"name": "bad2", "kind": "transmission", "address": "x", "password": "pw-5"},
      {"name": "bad3", "kind": "command", "command": "/bin/add {magnet}"},
      {"name": "bad4", "kind": "aria2", "address": "x:1", "secret": "pw-6"},
      {"kind": "aria2", "address": "x:1"},
      "nas"
  ]})",
                                       "s.json", settings);
  // Only the four good entries survive; clients[4] is refused for reusing "nas" even though its
  // kind differs.
  ASSERT_EQ(settings.clients.size(), 4u);
  EXPECT_EQ(settings.clients[0].save_path, "/srv");
  EXPECT_EQ(settings.clients[1].kind, ClientKind::kQbittorrent);
  EXPECT_EQ(settings.clients[1].category, "tv");
  // aria2's "token" is read into the password field.
  EXPECT_EQ(settings.clients[2].password, "tk-3");
  EXPECT_EQ(settings.clients[3].command, (std::vector<std::string>{"/bin/add", "{magnet}"}));
  // find_client compares names case-sensitively, so "Aria" finds nothing.
  ASSERT_NE(find_client(settings.clients, "aria"), nullptr);
  EXPECT_EQ(find_client(settings.clients, "Aria"), nullptr);
  for (const char* fault :
       {"clients[4] 的名称 \"nas\" 与前面的客户端重复", "clients[5] kind 应为",
        "clients[6] address 应为", "clients[7] command 应为参数的列表",
        "clients[8] 不认识的键 \"secret\"", "clients[9] name 应为", "clients[10] 应为对象"}) {
    EXPECT_NE(status.message().find(fault), std::string::npos) << status.message();
  }
  // No refused entry's password leaks into the message, since each of them starts with "pw-".
  EXPECT_EQ(status.message().find("pw-"), std::string::npos) << status.message();
}

using testing::SettingsFolder;

// Saved clients read back as they were; the file, which now holds
// passwords, is readable by its owner only, even where it was not before.
TEST_F(SettingsFolder, SavedClientsReadBackInAFileOfTheOwnerOnly) {
  write_settings(R"({"proxy": "socks5://127.0.0.1:1080"})");
  ::chmod(settings().c_str(), 0644);
  // nas holds a password, so saving it must narrow the file to 0600 from the 0644 set above.
  ClientSettings nas{"nas", ClientKind::kTransmission, "nas:9091", "me", "pw", "", "/srv", {}};
  ClientSettings mine{"mine", ClientKind::kCommand, "", "", "", "", "", {"/bin/add", "{hash}"}};
  ASSERT_TRUE(save_setting_clients(settings(), {nas, mine}));
  struct stat info {};
  ASSERT_EQ(::stat(settings().c_str(), &info), 0);
  // Only the permission bits are compared, masking away the file type bits of st_mode.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  UserSettings read;
  ASSERT_TRUE(read_settings(settings(), read));
  // Both clients read back equal to what was saved, and the proxy written before them is kept.
  EXPECT_EQ(read.clients, (std::vector<ClientSettings>{nas, mine}));
  EXPECT_EQ(read.proxy, "socks5://127.0.0.1:1080");
  // A client the reading would refuse is not saved.
  ClientSettings bad = nas;
  // An address without a port is one the reader refuses, so saving it fails.
  bad.address = "no port";
  EXPECT_FALSE(save_setting_clients(settings(), {bad}));
  // An empty list removes the clients key, and reading then gives no clients.
  ASSERT_TRUE(save_setting_clients(settings(), {}));
  read = {};
  ASSERT_TRUE(read_settings(settings(), read));
  EXPECT_TRUE(read.clients.empty());
}

// The default client is one of the clients: a name that names none is a
// fault of the file and no default.
TEST_F(SettingsFolder, TheDefaultClientIsOneOfTheClients) {
  // An aria2 client with a token, saved first so the default can name it.
  const ClientSettings nas{"nas", ClientKind::kAria2, "nas:6800", "", "tk", "", "", {}};
  ASSERT_TRUE(save_setting_clients(settings(), {nas}));
  ASSERT_TRUE(save_setting_default_client(settings(), "nas"));
  UserSettings read;
  ASSERT_TRUE(read_settings(settings(), read));
  EXPECT_EQ(read.default_client, "nas");

  // Removing every client leaves default_client naming nothing; reading reports that fault and
  // leaves default_client empty.
  ASSERT_TRUE(save_setting_clients(settings(), {}));
  read = {};
  const Status dangling = read_settings(settings(), read);
  EXPECT_NE(dangling.message().find("default_client \"nas\" 不是 clients 中的名称"),
            std::string::npos)
      << dangling.message();
  EXPECT_EQ(read.default_client, "");

  // Clearing default_client removes the dangling name, so the file reads without faults again.
  ASSERT_TRUE(save_setting_default_client(settings(), ""));
  read = {};
  EXPECT_TRUE(read_settings(settings(), read));
}

}  // namespace
}  // namespace korvane
