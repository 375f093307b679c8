#include "serve/api_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/settings_folder.h"
#include "user/user_settings.h"

namespace korvane {
namespace {

using testing::SettingsFolder;

TEST_F(SettingsFolder, TheApiKeyIsMadeOnceAndKeptWhereOnlyItsOwnerReadsIt) {
  write_settings(R"({"proxy": "socks5://127.0.0.1:1080"})");
  std::string key;
  ASSERT_TRUE(server_api_key(settings(), key));
  EXPECT_TRUE(is_api_key(key)) << key;
  struct stat info {};
  ASSERT_EQ(::stat(settings().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string again;
  ASSERT_TRUE(server_api_key(settings(), again));
  EXPECT_EQ(again, key);
  UserSettings read;
  ASSERT_TRUE(read_settings(settings(), read));
  EXPECT_EQ(read.proxy, "socks5://127.0.0.1:1080");
  EXPECT_EQ(read.serve_api_key, key);
  EXPECT_NE(new_api_key(), new_api_key());
}

TEST_F(SettingsFolder, AKeyThatIsNoKeyIsReplacedAndAFaultElsewhereKeepsTheKey) {
  write_settings(R"({"serve_api_key": "short"})");
  std::string key;
  ASSERT_TRUE(server_api_key(settings(), key));
  EXPECT_TRUE(is_api_key(key));
  write_settings(R"({"serve_api_key": ")" + key + R"(", "proxy": "ftp://x"})");
  std::string kept;
  ASSERT_TRUE(server_api_key(settings(), kept));
  EXPECT_EQ(kept, key);
}

}  // namespace
}  // namespace korvane
