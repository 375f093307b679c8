// The controller's search against the demo sites on 127.0.0.1: what a list
// shows while a search runs is what it keeps, also after a stop.
#include "app/window/search_controller.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>
#include <set>

#include "app/testing/test_support.h"
#include "demo/demo_sites.h"
#include "engine/engine_catalogue.h"
#include "torrent/row_key.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// Counts what a model takes away: rows removed, and resets after `watch`.
struct ShrinkWatch {
  explicit ShrinkWatch(ResultListModel& model) {
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this] { ++removals; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [this, &model] { most = std::max(most, model.rowCount()); });
  }
  int removals = 0;
  int resets = 0;
  int most = 0;
};

class SearchControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::test_app();
    DemoOptions options;
    options.latency = 100ms;        // a round of five pages takes this long: time to stop
    options.hits = {600, 0, 0, 0};  // 61 pages, with repeated hits among them
    ASSERT_TRUE(demo_.start(options));
    engines_ = builtin_engines();
    apply_host_overrides(engines_, demo_.host_overrides());
  }

  DemoSites demo_;
  EngineCatalogue engines_;
  SearchController controller_;
  ResultListModel model_;
};

// A stopped search keeps every row it showed, holds no torrent twice, and
// says it was stopped with the pages it read.
TEST_F(SearchControllerTest, AStoppedSearchKeepsEveryRowItShowed) {
  QSignalSpy finished(&controller_, &SearchController::finished);
  ASSERT_TRUE(controller_.start(engines_[0], "电影", &model_));
  ShrinkWatch watch(model_);
  ASSERT_TRUE(testing::wait_until([&] { return model_.rowCount() >= 150; }, 30s));
  controller_.stop();
  ASSERT_TRUE(testing::wait_until([&] { return finished.count() == 1; }, 30s));

  EXPECT_EQ(watch.removals, 0);
  EXPECT_EQ(watch.resets, 0);
  EXPECT_EQ(model_.rowCount(), watch.most);
  std::set<std::string> keys;
  for (const ResultRow& row : model_.rows()) EXPECT_TRUE(keys.insert(row_key(row)).second);

  const std::vector<EngineHealth> health = controller_.health();
  ASSERT_EQ(health.size(), 1u);
  EXPECT_EQ(health[0].verdict, EngineVerdict::kStopped);
  EXPECT_EQ(health[0].pages_failed, 0);
  EXPECT_LT(health[0].pages_done, health[0].pages_total);
  EXPECT_EQ(health[0].rows, model_.rowCount());
  EXPECT_EQ(health_summary(health[0]).rfind("引擎1 已停止 ", 0), 0u) << health_summary(health[0]);
}

// A search that runs to its end never shows a repeat that it would take
// away at the end.
TEST_F(SearchControllerTest, AWholeSearchNeverShowsARepeat) {
  QSignalSpy finished(&controller_, &SearchController::finished);
  ASSERT_TRUE(controller_.start(engines_[0], "电影", &model_));
  ShrinkWatch watch(model_);
  ASSERT_TRUE(testing::wait_until([&] { return finished.count() == 1; }, 60s));
  EXPECT_EQ(watch.removals + watch.resets, 0);
  EXPECT_EQ(controller_.health()[0].verdict, EngineVerdict::kWorks);
  EXPECT_EQ(controller_.health()[0].rows, model_.rowCount());
}

}  // namespace
}  // namespace korvane
