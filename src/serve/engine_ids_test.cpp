#include "serve/engine_ids.h"

#include <gtest/gtest.h>

#include "engine/engine_catalogue.h"

namespace korvane {
namespace {

TEST(EngineIds, BuiltInEnginesAreNamedAfterTheirFiles) {
  EXPECT_EQ(engine_ids(builtin_engines()),
            (std::vector<std::string>{"engine1", "engine2", "engine3", "engine4"}));
}

TEST(EngineIds, LabelsAreSluggedAndEveryIdIsUnique) {
  EngineCatalogue engines(6);
  engines[0].label = "My Site (HD)";
  engines[1].label = "my-site hd";
  engines[2].label = "All";
  engines[3].label = "站点";
  engines[3].source = "/home/u/.config/korvane/engines/My Files.json";
  engines[4].label = "--";
  engines[5].label = "引擎";
  engines[5].source = "(内置) 引擎.json";
  EXPECT_EQ(engine_ids(engines), (std::vector<std::string>{"my-site-hd", "my-site-hd-2", "engine",
                                                           "my-files", "engine-2", "engine-3"}));
}

}  // namespace
}  // namespace korvane
