#include "engine/engine_catalogue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/engine_definition.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

TEST(EngineFolder, ReplacesByLabelAndAppendsTheRestInNameOrder) {
  const fs::path dir =
      fs::temp_directory_path() / ("korvane_catalogue_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/engines/engine2.json");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  auto relabel = [&](const std::string& label, const std::string& host) {
    std::string copy = text;
    copy.replace(copy.find("引擎2"), std::string("引擎2").size(), label);
    copy.replace(copy.find("engine2.korvane.invalid"),
                 std::string("engine2.korvane.invalid").size(), host);
    return copy;
  };
  std::ofstream(dir / "z.json") << relabel("乙", "z.example");
  std::ofstream(dir / "a.json") << relabel("甲", "a.example");
  std::ofstream(dir / "m.json") << relabel("引擎2", "m.example");
  std::ofstream(dir / "notes.txt") << "not a definition";

  EngineCatalogue engines = builtin_engines();
  std::vector<std::string> problems;
  add_engine_folder(dir.string(), true, engines, problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(engines.size(), 6u);
  EXPECT_EQ(engines[1].label, "引擎2");
  EXPECT_EQ(engines[1].host, "m.example");
  EXPECT_EQ(engines[1].source, (dir / "m.json").string());
  EXPECT_FALSE(engines[1].builtin);  // replaced by the user's file
  EXPECT_EQ(engines[4].label, "甲");
  EXPECT_EQ(engines[5].label, "乙");

  add_engine_folder((dir / "absent").string(), true, engines, problems);
  EXPECT_EQ(problems.size(), 1u);
  add_engine_folder((dir / "absent").string(), false, engines, problems);
  EXPECT_EQ(problems.size(), 1u);

  // A second folder with a label the user gave already: the later file wins,
  // and both files are named.
  const fs::path more = dir / "more";
  fs::create_directories(more);
  std::ofstream(more / "b.json") << relabel("甲", "b.example");
  problems.clear();
  add_engine_folder(more.string(), true, engines, problems);
  ASSERT_EQ(engines.size(), 6u);
  EXPECT_EQ(engines[4].host, "b.example");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find((more / "b.json").string()), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find((dir / "a.json").string() + " 未使用"), std::string::npos)
      << problems[0];
  fs::remove_all(dir);
}

// An engine is built in by its flag, never by how its source reads: a user's
// definition in a folder whose name looks like a built-in source still
// reads its sample page from beside its file.
TEST(EngineFolder, AUserEngineReadsItsOwnSamplePageWhateverItsFolderIsCalled) {
  const fs::path dir =
      fs::temp_directory_path() / ("korvane_catalogue_source_" + std::to_string(getpid()));
  fs::remove_all(dir);
  const fs::path folder = std::string(kBuiltinSource) + "mine";
  fs::create_directories(dir / folder / "samples");
  fs::copy_file(std::string(KORVANE_SOURCE_DIR) + "/engines/engine2.json", dir / folder / "e.json");
  std::ofstream(dir / folder / "samples/engine2_page.html") << "the user's own page";
  const fs::path was = fs::current_path();
  fs::current_path(dir);  // the folder is named relatively, as a user may

  EngineCatalogue engines;
  std::vector<std::string> problems;
  add_engine_folder(folder.string(), true, engines, problems);
  fs::current_path(was);
  ASSERT_EQ(problems, std::vector<std::string>{});
  ASSERT_EQ(engines.size(), 1u);
  ASSERT_TRUE(engines[0].source.starts_with(kBuiltinSource)) << engines[0].source;
  EXPECT_FALSE(engines[0].builtin);
  ASSERT_EQ(engines[0].samples.size(), 1u);

  std::string bytes;
  fs::current_path(dir);
  const Status read = read_sample_page(engines[0], engines[0].samples[0], bytes);
  fs::current_path(was);
  ASSERT_TRUE(read.ok()) << read.message();
  EXPECT_EQ(bytes, "the user's own page");
  fs::remove_all(dir);
}

// A pattern that backtracks without end is stopped by the match limits: a
// definition can make a page give nothing, never hang a search.
TEST(EngineDefinition, ARunawayPatternCannotHangAPage) {
  SearchEngine engine;
  const std::string definition = R"json({
    "label": "慢", "host": "slow.example", "page_path": "/{keyword}/{page}",
    "count": {"start": "a", "end": "b"},
    "patterns": {"item": "(x+x+)+y(.)"},
    "fields": {"name": {"pattern": "item", "group": 2}, "size": {"pattern": "item", "group": 1},
               "hash": {"pattern": "item", "group": 1}}})json";
  ASSERT_TRUE(parse_engine_definition(definition, "slow.json", engine));
  const std::string page = std::string(20000, 'x') + "y";
  EXPECT_TRUE(parse_result_page(engine, page).empty());
}

}  // namespace
}  // namespace korvane
