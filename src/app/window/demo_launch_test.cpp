#include "app/window/demo_launch.h"

#include <gtest/gtest.h>

#include "search/engine_catalogue.h"

namespace korvane {
namespace {

TEST(DemoLaunch, PointsOnlyTheBuiltInEnginesAtTheDemoSitesOnLoopback) {
  EngineCatalogue engines = builtin_engines();
  engines[1].source = "/home/user/.config/korvane/engines/engine2.json";  // replaced by the user
  engines[1].builtin = false;
  engines.push_back(builtin_engines()[0]);
  engines.back().label = "我的引擎";
  engines.back().source = "/home/user/.config/korvane/engines/mine.json";
  engines.back().builtin = false;

  DemoLaunch demo;
  HostOverrides hosts;
  QString error;
  ASSERT_TRUE(demo.start(engines, hosts, error)) << error.toStdString();
  // Built-in engines 1, 3 and 4; not engine 2 nor the user's engine 5.
  ASSERT_EQ(hosts.size(), 3u);
  EXPECT_TRUE(hosts.at(1).starts_with("127.0.0.1:")) << hosts.at(1);
  EXPECT_EQ(hosts.at(3), hosts.at(1));
  EXPECT_EQ(hosts.at(4), hosts.at(1));
}

}  // namespace
}  // namespace korvane
