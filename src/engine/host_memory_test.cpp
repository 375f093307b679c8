// The order of an engine's hosts and the memory file.
#include "engine/host_memory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/engine_hosts.h"

namespace korvane {
namespace {

using Hosts = std::vector<std::string>;

SearchEngine engine_with(const char* host, Hosts mirrors, const char* user_host = nullptr) {
  SearchEngine engine;
  engine.label = "引擎1";
  engine.host = host;
  engine.mirrors = std::move(mirrors);
  if (user_host != nullptr) set_user_host(engine, user_host);
  return engine;
}

TEST(HostOrder, UserHostThenRememberedThenDefinitionAndMirrors) {
  struct {
    const char* name;
    SearchEngine engine;
    const char* remembered;
    Hosts order;
  } cases[] = {
      {"the definition's order", engine_with("a", {"b", "c"}), "", {"a", "b", "c"}},
      {"the remembered mirror first", engine_with("a", {"b", "c"}), "c", {"c", "a", "b"}},
      {"the remembered first host", engine_with("a", {"b", "c"}), "a", {"a", "b", "c"}},
      {"a remembered host that is no longer the engine's",
       engine_with("a", {"b"}),
       "z",
       {"a", "b"}},
      {"letter case does not make another host",
       engine_with("a.org", {"B.org"}),
       "b.ORG",
       {"b.ORG", "a.org"}},
      {"the user's host first, the definition's next",
       engine_with("a", {"b"}, "u"),
       "",
       {"u", "a", "b"}},
      {"the user's host before the remembered one",
       engine_with("a", {"b"}, "u"),
       "b",
       {"u", "b", "a"}},
      {"the user's host remembered", engine_with("a", {"b"}, "u"), "u", {"u", "a", "b"}},
      {"the user's host is a mirror", engine_with("a", {"b"}, "b"), "", {"b", "a"}},
      {"repeated mirrors once", engine_with("a", {"b", "a", "b"}), "", {"a", "b"}},
      {"a placeholder definition host is left out",
       engine_with("engine1.korvane.invalid", {}, "u"),
       "",
       {"u"}},
      {"only a placeholder",
       engine_with("engine1.korvane.invalid", {}),
       "",
       {"engine1.korvane.invalid"}},
  };
  for (const auto& c : cases) EXPECT_EQ(host_order(c.engine, c.remembered), c.order) << c.name;
}

// A state folder of its own, removed at the end.
class MemoryFolder : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("korvane_host_memory_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path() const { return (dir_ / "korvane" / "hosts.json").string(); }
  void write(const std::string& text) const {
    std::filesystem::create_directories(dir_ / "korvane");
    std::ofstream(path()) << text;
  }
  std::string contents() const {
    std::ifstream in(path());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
};

TEST_F(MemoryFolder, ThePathFollowsTheStateFolder) {
  const std::string saved = getenv("XDG_STATE_HOME") ? getenv("XDG_STATE_HOME") : "";
  setenv("XDG_STATE_HOME", dir_.c_str(), 1);
  EXPECT_EQ(host_memory_path(), path());
  unsetenv("XDG_STATE_HOME");
  const std::string home = getenv("HOME") ? getenv("HOME") : "";
  if (!home.empty()) {
    EXPECT_EQ(host_memory_path(), home + "/.local/state/korvane/hosts.json");
  }
  if (!saved.empty()) setenv("XDG_STATE_HOME", saved.c_str(), 1);
}

TEST_F(MemoryFolder, AMissingFileIsAnEmptyMemoryAndADamagedOneIsNamed) {
  struct {
    const char* name;
    const char* text;  // nullptr: no file
    bool damaged;
    RememberedHosts hosts;
  } cases[] = {
      {"missing", nullptr, false, {}},
      {"good",
       R"({"hosts": {"引擎1": "b.example.org", "引擎2": "c.example.net:8080"}})",
       false,
       {{"引擎1", "b.example.org"}, {"引擎2", "c.example.net:8080"}}},
      {"an entry that is no host",
       R"({"hosts": {"引擎1": "http://x", "引擎2": "c"}})",
       false,
       {{"引擎2", "c"}}},
      {"not JSON", "{\"hosts\": {", true, {}},
      {"no hosts object", R"({"hosts": ["a"]})", true, {}},
      {"not an object", "[]", true, {}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir_);
    if (c.text != nullptr) write(c.text);
    RememberedHosts hosts{{"stale", "x"}};
    const Status read = read_remembered_hosts(path(), hosts);
    EXPECT_EQ(!read, c.damaged) << c.name;
    if (c.damaged) {
      EXPECT_NE(read.message().find(path()), std::string::npos) << read.message();
    }
    EXPECT_EQ(hosts, c.hosts) << c.name;
    const HostMemory memory(path());
    EXPECT_EQ(memory.problem().empty(), !c.damaged) << c.name;
  }
}

TEST_F(MemoryFolder, AnAnswerFromAnotherHostIsWrittenAndKeepsTheOtherEngines) {
  write(R"({"hosts": {"引擎2": "c.example.net"}})");
  HostMemory memory(path());
  const SearchEngine searched = memory.ordered(engine_with("a.example.org", {"b.example.org"}));
  ASSERT_TRUE(memory.note_answer(searched, "b.example.org"));
  RememberedHosts hosts;
  ASSERT_TRUE(read_remembered_hosts(path(), hosts));
  EXPECT_EQ(hosts, (RememberedHosts{{"引擎1", "b.example.org"}, {"引擎2", "c.example.net"}}));

  // The same host again writes nothing; nor does a search that reached no
  // host, nor an engine without mirrors.
  std::filesystem::remove(path());
  ASSERT_TRUE(memory.note_answer(searched, "B.example.org"));
  ASSERT_TRUE(memory.note_answer(searched, ""));
  ASSERT_TRUE(memory.note_answer(engine_with("a.example.org", {}), "a.example.org"));
  EXPECT_FALSE(std::filesystem::exists(path()));

  // A damaged file is replaced.
  write("garbage");
  HostMemory after_damage(path());
  EXPECT_FALSE(after_damage.problem().empty());
  ASSERT_TRUE(after_damage.note_answer(searched, "b.example.org"));
  EXPECT_EQ(contents(), "{\n  \"hosts\": {\n    \"引擎1\": \"b.example.org\"\n  }\n}\n");

  // No file: nothing is read or written.
  HostMemory none("");
  ASSERT_TRUE(none.note_answer(searched, "a.example.org"));
  EXPECT_EQ(none.ordered(engine_with("a", {"b"})).host, "a");
}

}  // namespace
}  // namespace korvane
