#include "engine/engine_hosts.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/engine_catalogue.h"
#include "testing/settings_folder.h"
#include "user/user_settings.h"

namespace korvane {
namespace {

TEST(HostOverride, TakesAnEnginesNumberOrLabelAndAHost) {
  EngineCatalogue engines = builtin_engines();
  engines[2].label = "引擎=3";  // a label may hold '=', a host may not
  struct {
    const char* text;
    int engine;  // 0: refused
    const char* host;
  } cases[] = {{"1=example.org", 1, "example.org"},
               {"3=127.0.0.1:8080", 3, "127.0.0.1:8080"},
               {"2=[::1]:99", 2, "[::1]:99"},
               {"2=localhost", 2, "localhost"},
               {"引擎2=example.org", 2, "example.org"},
               {"引擎1=b.example.net:81", 1, "b.example.net:81"},
               {"引擎=3=example.org", 3, "example.org"},
               {"5=example.org", 0, ""},
               {"0=example.org", 0, ""},
               {"01=example.org", 0, ""},
               {"引擎5=example.org", 0, ""},
               {"引擎=example.org", 0, ""},
               {"=example.org", 0, ""},
               {"1=", 0, ""},
               {"1=a b", 0, ""},
               {"1=http://x", 0, ""},
               {"引擎1=http://x", 0, ""},
               {"1=x/y", 0, ""},
               {"1=x:0", 0, ""},
               {"1=x:70000", 0, ""},
               {"example.org", 0, ""},
               {"12=x", 0, ""},
               {"1=x:", 0, ""}};
  for (const auto& c : cases) {
    HostOverrides out;
    EXPECT_EQ(parse_host_override(c.text, engines, out), c.engine != 0) << c.text;
    const HostOverrides expected =
        c.engine == 0 ? HostOverrides{} : HostOverrides{{c.engine, c.host}};
    EXPECT_EQ(out, expected) << c.text;
  }
}

TEST(HostOverride, AUserHostKeepsTheDefinitionsHostUntilCleared) {
  SearchEngine engine = builtin_engines()[0];
  const std::string defined = engine.host;
  set_user_host(engine, "a.example.org");
  set_user_host(engine, "b.example.org");  // a stronger setting replaces a weaker one
  EXPECT_EQ(engine.host, "b.example.org");
  EXPECT_EQ(engine.definition_host, defined);
  set_user_host(engine, "");
  EXPECT_EQ(engine.host, defined);
  EXPECT_EQ(engine.definition_host, "");
}

using testing::SettingsFolder;

TEST_F(SettingsFolder, FileThenEnvironmentThenCaller) {
  write_settings(R"({"hosts": {"1": "file-one:81", "引擎2": "file-two", "3": "bad host"}})");
  setenv("KORVANE_ENGINE2_HOST", "env-two:82", 1);
  unsetenv("KORVANE_ENGINE3_HOST");

  LoadedEngines loaded = load_engines({}, dir_.string());
  EngineCatalogue& engines = loaded.engines;
  EXPECT_EQ(engines[0].host, "file-one:81");
  EXPECT_EQ(engines[1].host, "env-two:82");
  EXPECT_EQ(engines[2].host, builtin_engines()[2].host);
  // The bad entry is named, not dropped in silence.
  ASSERT_EQ(loaded.problems.size(), 1u);
  EXPECT_NE(loaded.problems[0].find("hosts.3"), std::string::npos) << loaded.problems[0];

  HostOverrides caller;
  ASSERT_TRUE(parse_host_override("2=cli-two", engines, caller));
  apply_host_overrides(engines, caller);
  EXPECT_EQ(engines[1].host, "cli-two");
  EXPECT_EQ(engines[1].label, "引擎2");
  // Each engine set by the user still knows its definition's host.
  EXPECT_EQ(engines[0].definition_host, builtin_engines()[0].host);
  EXPECT_EQ(engines[1].definition_host, builtin_engines()[1].host);
  EXPECT_EQ(engines[2].definition_host, "");
  unsetenv("KORVANE_ENGINE2_HOST");
}

TEST_F(SettingsFolder, AMalformedEnvironmentHostIsNamed) {
  setenv("KORVANE_ENGINE1_HOST", "http://x/y", 1);
  LoadedEngines loaded = load_engines({}, dir_.string());
  unsetenv("KORVANE_ENGINE1_HOST");
  EXPECT_EQ(loaded.engines[0].host, builtin_engines()[0].host);
  ASSERT_EQ(loaded.problems.size(), 1u);
  EXPECT_NE(loaded.problems[0].find("KORVANE_ENGINE1_HOST"), std::string::npos);
}

TEST_F(SettingsFolder, EveryBadSettingIsNamed) {
  struct {
    const char* name;
    std::function<void()> make;
    const char* expected;  // in the message; "" for no message
  } cases[] = {
      {"missing file", [] {}, ""},
      {"not json", [&] { write_settings("{not json"); }, "JSON"},
      {"cut short", [&] { write_settings(R"({"hosts": {"1": "a")"); }, "JSON"},
      {"not an object", [&] { write_settings("[1, 2]"); }, "对象"},
      {"hosts of the wrong type", [&] { write_settings(R"({"hosts": ["a"]})"); }, "hosts"},
      {"a host with a scheme", [&] { write_settings(R"({"hosts": {"1": "http://a"}})"); },
       "hosts.1"},
      {"a port out of range", [&] { write_settings(R"({"hosts": {"1": "a:99999"}})"); }, "hosts.1"},
      {"an unknown engine", [&] { write_settings(R"({"hosts": {"引擎9": "a"}})"); }, "引擎9"},
      {"a bad proxy", [&] { write_settings(R"({"proxy": "ftp://a"})"); }, "proxy"},
      {"notice not a switch", [&] { write_settings(R"({"notice": "no"})"); }, "notice"},
      {"a notice address without a scheme",
       [&] { write_settings(R"({"notice_url": "example.org/n"})"); }, "notice_url"},
      {"an unknown key", [&] { write_settings(R"({"host": {}})"); }, "host"},
      {"a directory", [&] { std::filesystem::create_directory(settings()); }, "不是普通文件"},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(settings().c_str(), 0600), 0); }, "不是普通文件"},
  };
  unsetenv("KORVANE_ENGINE1_HOST");
  for (const auto& c : cases) {
    std::filesystem::remove_all(settings());
    c.make();
    LoadedEngines loaded = load_engines({}, dir_.string());
    EXPECT_EQ(loaded.engines.size(), builtin_engines().size()) << c.name;
    if (*c.expected == '\0') {
      EXPECT_TRUE(loaded.problems.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(loaded.problems.size(), 1u) << c.name;
    EXPECT_NE(loaded.problems[0].find(c.expected), std::string::npos)
        << c.name << ": " << loaded.problems[0];
  }
}

TEST_F(SettingsFolder, SavingAHostKeepsTheRestOfTheFile) {
  write_settings(R"({"hosts": {"2": "two.example"}, "proxy": "socks5://127.0.0.1:1080"})");
  ASSERT_TRUE(save_setting_host(settings(), "引擎1", "one.example:8080"));
  LoadedEngines loaded = load_engines({}, dir_.string());
  EXPECT_TRUE(loaded.problems.empty());
  EXPECT_EQ(loaded.engines[0].host, "one.example:8080");
  EXPECT_EQ(loaded.engines[1].host, "two.example");
  EXPECT_EQ(loaded.proxy, "socks5://127.0.0.1:1080");

  ASSERT_TRUE(save_setting_host(settings(), "引擎1", ""));
  ASSERT_TRUE(save_setting_proxy(settings(), ""));
  loaded = load_engines({}, dir_.string());
  EXPECT_EQ(loaded.engines[0].host, builtin_engines()[0].host);
  EXPECT_EQ(loaded.proxy, "");
  EXPECT_FALSE(save_setting_host(settings(), "引擎1", "a b"));
  EXPECT_FALSE(save_setting_proxy(settings(), "ftp://x"));
}

TEST_F(SettingsFolder, NoticeSwitchAndAddress) {
  LoadedEngines defaults = load_engines({}, dir_.string());
  EXPECT_TRUE(defaults.notice);
  EXPECT_EQ(defaults.notice_url, "");
  write_settings(R"({"notice": false, "notice_url": "https://example.org/n.txt"})");
  LoadedEngines loaded = load_engines({}, dir_.string());
  EXPECT_TRUE(loaded.problems.empty());
  EXPECT_FALSE(loaded.notice);
  EXPECT_EQ(loaded.notice_url, "https://example.org/n.txt");
  // Saving a host keeps the notice settings.
  ASSERT_TRUE(save_setting_host(settings(), "1", "one.example"));
  EXPECT_FALSE(load_engines({}, dir_.string()).notice);
}

}  // namespace
}  // namespace korvane
