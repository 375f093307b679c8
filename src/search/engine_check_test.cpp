#include "search/engine_check.h"

#include <gtest/gtest.h>

#include "engine/engine_catalogue.h"
#include "web/text_encoding.h"

namespace korvane {
namespace {

// Engine 1's sample page (three rows of 25 hits), decoded.
std::string sample_page() {
  const SearchEngine& engine = builtin_engines()[0];
  std::string bytes;
  EXPECT_TRUE(read_sample_page(engine, engine.samples.at(0), bytes).ok());
  return decode_page(bytes, engine.charset);
}

// The live check over a fetcher that answers with what a site gave; the
// verdict comes from the page as much as from how the request ended.
TEST(EngineCheck, LiveVerdictFollowsWhatThePageGave) {
  const std::string page = sample_page();
  const std::string cut = page.substr(0, page.find("</li>") + 5);  // the count and one row
  struct Case {
    const char* name;
    PageFetch fetch;
    EngineVerdict verdict;
    size_t rows;
  } cases[] = {
      {"whole page", {page, false, "200 OK", ""}, EngineVerdict::kWorks, 3},
      {"broke off after a row", {cut, true, "713", "读取中断"}, EngineVerdict::kWorks, 1},
      {"no answer", {"", true, "712", "超时"}, EngineVerdict::kUnreachable, 0},
      {"error page",
       {"<html>503 Service Unavailable</html>", true, "503", "站点返回错误 503"},
       EngineVerdict::kUnreachable,
       0},
      {"no hits", {"<html>没有相关的结果</html>", false, "200 OK", ""}, EngineVerdict::kNoHits, 0},
      {"other layout",
       {"<html><p>hello</p></html>", false, "200 OK", ""},
       EngineVerdict::kLayoutChanged,
       0},
  };
  for (const Case& c : cases) {
    PageRequest asked;
    const PageFetcher fetcher = [&](const PageRequest& request, const std::atomic<bool>&) {
      asked = request;
      return c.fetch;
    };
    const std::atomic<bool> cancel{false};
    const LiveCheck check = check_engine_live(builtin_engines()[0], "ubuntu", fetcher, 7, cancel);
    EXPECT_EQ(check.verdict, c.verdict) << c.name;
    EXPECT_EQ(check.reading.rows.size(), c.rows) << c.name;
    EXPECT_EQ(check.reason, c.fetch.reason) << c.name;
    EXPECT_EQ(asked.url, first_page_address(builtin_engines()[0], "ubuntu")) << c.name;
    EXPECT_EQ(asked.timeout_seconds, 7) << c.name;
  }
}

TEST(BuiltinEngines, LoadFromTheirFilesAndPassTheirSamples) {
  const EngineCatalogue& engines = builtin_engines();
  ASSERT_EQ(engines.size(), 4u);
  for (size_t i = 0; i < engines.size(); ++i) {
    const SearchEngine& engine = engines[i];
    EXPECT_EQ(engine.label, "引擎" + std::to_string(i + 1));
    EXPECT_TRUE(is_placeholder_host(engine.host)) << engine.host;
    EXPECT_EQ(engine.source,
              std::string(kBuiltinSource) + "engine" + std::to_string(i + 1) + ".json");
    EXPECT_TRUE(engine.builtin) << engine.label;
    EXPECT_EQ(engine.samples.size(), 1u);
    EXPECT_EQ(check_engine_samples(engine), std::vector<std::string>{}) << engine.label;
  }
}

}  // namespace
}  // namespace korvane
