#include "search/engine_hosts.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include "search/engine_catalogue.h"
#include "testing/settings_folder.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
}  // namespace korvane
