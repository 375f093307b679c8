#include "search/engine_health.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

namespace korvane {
namespace {

TEST(RowsAndHealth, CarriesCutPagesAndFailures) {
  EngineHealth cut;
  cut.label = "引擎1";
  cut.verdict = EngineVerdict::kWorks;
  cut.pages_total = cut.pages_done = 3;
  cut.pages_cut = 2;
  cut.rows = 3;
  EngineHealth failed;
  failed.label = "引擎2";
  failed.verdict = EngineVerdict::kFailed;
  failed.reason = "无法启动搜索线程";
  std::ostringstream out;
  write_rows_and_health(out, {}, {cut, failed}, false);
  const nlohmann::json doc = nlohmann::json::parse(out.str());
  EXPECT_EQ(doc["health"][0]["pages_cut"], 2);
  EXPECT_EQ(doc["health"][1]["pages_cut"], 0);
  EXPECT_EQ(doc["health"][1]["verdict"], "failed");
  EXPECT_EQ(doc["health"][1]["verdict_text"], "搜索失败");
  EXPECT_EQ(doc["health"][1]["reason"], "无法启动搜索线程");
}

}  // namespace
}  // namespace korvane
