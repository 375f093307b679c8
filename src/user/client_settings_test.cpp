#include "user/client_settings.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(ClientAddress, KindCredentialsAndHostAreRead) {
  struct Case {
    const char* text;
    bool good;
    ClientKind kind = ClientKind::kTransmission;
    const char* address = "";
    const char* user = "";
    const char* password = "";
  };
  const Case cases[] = {
      {"transmission://127.0.0.1:9091", true, ClientKind::kTransmission, "127.0.0.1:9091"},
      {"transmission://me:p%40ss%3Aw@nas.local:9091", true, ClientKind::kTransmission,
       "nas.local:9091", "me", "p@ss:w"},
      {"Transmission://me@nas:9091/custom/rpc", true, ClientKind::kTransmission,
       "nas:9091/custom/rpc", "me", ""},
      {"qbittorrent://admin:secret@[::1]:8080", true, ClientKind::kQbittorrent, "[::1]:8080",
       "admin", "secret"},
      // aria2's credentials are its token alone, colons and all.
      {"aria2://tok:en@127.0.0.1:6800", true, ClientKind::kAria2, "127.0.0.1:6800", "", "tok:en"},
      {"aria2://127.0.0.1:6800", true, ClientKind::kAria2, "127.0.0.1:6800"},
      {"transmission://nas", false},       // no port
      {"transmission://nas:", false},      // empty port
      {"transmission://nas:90x1", false},  // not a port
      {"transmission://a b:9091", false},  // blank in the host
      {"command://x:1", false},            // a command has no address
      {"http://127.0.0.1:9091", false},    // no client's scheme
      {"nas", false},
      {"qbittorrent://u:secret@:8080", false},
      // A raw "@" in the password: written %40 it is read.
      {"qbittorrent://u:se@cret@127.0.0.1:8080", false},
      {"qbittorrent://u:se%40cret@127.0.0.1:8080", true, ClientKind::kQbittorrent, "127.0.0.1:8080",
       "u", "se@cret"},
      {"transmission://secret@nas:9091/a@b", true, ClientKind::kTransmission, "nas:9091/a@b",
       "secret", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ClientSettings client;
    const Status status = parse_client_address(c.text, client);
    ASSERT_EQ(status.ok(), c.good) << status.message();
    if (!c.good) {
      EXPECT_EQ(status.message().find("secret"), std::string::npos) << status.message();
      continue;
    }
    EXPECT_EQ(client.kind, c.kind);
    EXPECT_EQ(client.address, c.address);
    EXPECT_EQ(client.user, c.user);
    EXPECT_EQ(client.password, c.password);
  }
  EXPECT_TRUE(looks_like_client_address("aria2://x"));
  EXPECT_FALSE(looks_like_client_address("command://x"));
  EXPECT_FALSE(looks_like_client_address("nas"));
}

TEST(ClientAddress, SummaryNeverShowsThePassword) {
  ClientSettings client;
  client.name = "nas";
  client.address = "127.0.0.1:9091";
  client.user = "me";
  client.password = "very-secret";
  EXPECT_EQ(client_summary(client), "nas（transmission，127.0.0.1:9091）");
  client.address = "http://me:very-secret@127.0.0.1:9091/rpc/a@b";
  EXPECT_EQ(client_summary(client), "nas（transmission，http://127.0.0.1:9091/rpc/a@b）");
  client.kind = ClientKind::kCommand;
  client.command = {"add", "very-secret"};
  EXPECT_EQ(client_summary(client), "nas（command）");
}

TEST(ClientAddress, CredentialsComeOutOfAnAddressIntoTheirOwnFields) {
  struct Case {
    ClientKind kind;
    const char* address;
    const char* user_before;
    const char* address_after;
    const char* user;
    const char* password;
  };
  const Case cases[] = {
      {ClientKind::kQbittorrent, "http://admin:s%40cret@127.0.0.1:8080/x", "",
       "http://127.0.0.1:8080/x", "admin", "s@cret"},
      // A user of its own is kept.
      {ClientKind::kTransmission, "https://me:pw@[::1]:9091", "other", "https://[::1]:9091",
       "other", "pw"},
      {ClientKind::kAria2, "http://to:ken@127.0.0.1:6800/jsonrpc", "",
       "http://127.0.0.1:6800/jsonrpc", "", "to:ken"},
      {ClientKind::kTransmission, "127.0.0.1:9091", "", "127.0.0.1:9091", "", ""},
  };
  for (const Case& c : cases) {
    ClientSettings client;
    client.kind = c.kind;
    client.address = c.address;
    client.user = c.user_before;
    const ClientSettings moved = credentials_out_of_address(client);
    EXPECT_EQ(moved.address, c.address_after) << c.address;
    EXPECT_EQ(moved.user, c.user) << c.address;
    EXPECT_EQ(moved.password, c.password) << c.address;
  }
}

}  // namespace
}  // namespace korvane
