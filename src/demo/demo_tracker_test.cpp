#include "demo/demo_tracker.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

constexpr const char* kHash = "0123456789abcdef0123456789abcdef01234567";

// The 20 bytes of kHash, as an announce's info_hash carries them.
std::string hash_bytes() {
  std::string bytes;
  for (int i = 0; i < 40; i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(kHash + i, 2), nullptr, 16)));
  }
  return bytes;
}

// A seeder and a downloader announce one after the other, and the seeder
// leaves: each answer counts them and lists the others, never the asking
// peer; a hash that is not tracked and a peer without port are refused.
TEST(DemoTracker, AnswersAnnouncesFromThePeersItKnows) {
  DemoTracker tracker({kHash});
  struct Case {
    const char* what;
    DemoAnnounce request;
    std::string answer;
  };
  const std::string none = std::string("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20);
  const std::string seeder_peer = std::string("\x7f\0\0\x01\x1a\xe1", 6);      // :6881
  const std::string downloader_peer = std::string("\x7f\0\0\x01\x1f\x90", 6);  // :8080
  const Case cases[] = {
      {"seeder",
       {hash_bytes(), "127.0.0.1", 6881, true, false},
       "d8:completei1e10:incompletei0e8:intervali1800e12:min intervali60e5:peers0:e"},
      {"downloader",
       {hash_bytes(), "127.0.0.1", 8080, false, false},
       "d8:completei1e10:incompletei1e8:intervali1800e12:min intervali60e5:peers6:" + seeder_peer +
           "e"},
      {"seeder again",
       {hash_bytes(), "127.0.0.1", 6881, true, false},
       "d8:completei1e10:incompletei1e8:intervali1800e12:min intervali60e5:peers6:" +
           downloader_peer + "e"},
      {"seeder leaves",
       {hash_bytes(), "127.0.0.1", 6881, true, true},
       "d8:completei0e10:incompletei1e8:intervali1800e12:min intervali60e5:peers6:" +
           downloader_peer + "e"},
      {"not tracked",
       {none, "127.0.0.1", 6881, true, false},
       "d14:failure reason19:torrent not trackede"},
      {"no port", {hash_bytes(), "127.0.0.1", 0, true, false}, "d14:failure reason8:bad peere"},
  };
  for (const Case& c : cases) EXPECT_EQ(tracker.announce(c.request), c.answer) << c.what;
  EXPECT_EQ(tracker.seeds(kHash), 0);
}

}  // namespace
}  // namespace korvane
