#include "app/window/demo_launch.h"

#include <gtest/gtest.h>

#include "demo/demo_sites.h"
#include "engine/engine_catalogue.h"

namespace korvane {
namespace {

// The window's demo maps the engines as every demo does (demo_host_overrides,
// tested with the demo sites), onto sites listening on loopback.
TEST(DemoLaunch, PointsTheBuiltInEnginesAtTheDemoSitesOnLoopback) {
  EngineCatalogue engines = builtin_engines();
  engines.push_back(builtin_engines()[0]);
  engines.back().label = "我的引擎";
  engines.back().builtin = false;

  DemoLaunch demo;
  HostOverrides hosts;
  QString error;
  ASSERT_TRUE(demo.start(engines, hosts, error)) << error.toStdString();
  ASSERT_FALSE(hosts.empty());
  EXPECT_TRUE(hosts.at(1).starts_with("127.0.0.1:")) << hosts.at(1);
  EXPECT_EQ(hosts, demo_host_overrides(engines, hosts.at(1)));
}

}  // namespace
}  // namespace korvane
