#include "serve/torznab_request.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";

using Params = std::multimap<std::string, std::string>;

TEST(TorznabRequest, ReadsEachFunctionAndAnswersEachFaultWithItsCode) {
  const std::string key(kKey);
  const struct {
    Params params;
    int error;  // 0: read
    TorznabFunction function;
  } cases[] = {
      {{{"apikey", key}, {"t", "caps"}}, 0, TorznabFunction::kCaps},
      {{{"apikey", key}, {"t", "indexers"}, {"configured", "true"}}, 0, TorznabFunction::kIndexers},
      {{{"apikey", key}, {"t", "search"}, {"q", "x"}}, 0, TorznabFunction::kSearch},
      {{{"apikey", key}, {"t", "tvsearch"}, {"q", "x"}}, 0, TorznabFunction::kSearch},
      {{{"apikey", key}, {"t", "movie"}, {"q", "x"}}, 0, TorznabFunction::kSearch},
      {{{"apikey", key}, {"q", "x"}}, 0, TorznabFunction::kSearch},
      {{{"apikey", key}, {"t", "search"}, {"q", ""}}, 0, TorznabFunction::kSearch},
      {{{"t", "caps"}}, kTorznabBadApiKey, {}},
      {{{"apikey", ""}, {"t", "caps"}}, kTorznabBadApiKey, {}},
      {{{"apikey", key.substr(1)}, {"t", "caps"}}, kTorznabBadApiKey, {}},
      {{{"apikey", std::string(32, '0')}, {"t", "caps"}}, kTorznabBadApiKey, {}},
      {{{"apikey", key}, {"t", "music"}}, kTorznabNoSuchFunction, {}},
      {{{"apikey", key}, {"t", "search"}}, kTorznabMissingParameter, {}},
      {{{"apikey", key}, {"t", "tvsearch"}, {"tvdbid", "1"}}, 0, TorznabFunction::kSearch},
      {{{"apikey", key}, {"t", "movie"}, {"cat", "2000"}}, 0, TorznabFunction::kSearch},
      {{{"apikey", key}}, kTorznabMissingParameter, {}},
      {{{"apikey", key}, {"q", "x"}, {"offset", "-1"}}, kTorznabBadParameter, {}},
      {{{"apikey", key}, {"q", "x"}, {"limit", "ten"}}, kTorznabBadParameter, {}},
      {{{"apikey", key}, {"q", "x"}, {"limit", "99999999999"}}, kTorznabBadParameter, {}},
      {{{"apikey", key}, {"q", "x"}, {"budget", "301"}}, kTorznabBadParameter, {}},
      {{{"apikey", key}, {"q", "x"}, {"offset", "10000"}}, 0, TorznabFunction::kSearch},
      {{{"apikey", key}, {"q", "x"}, {"offset", "10001"}}, kTorznabBadParameter, {}},
  };
  for (const auto& c : cases) {
    const auto read = read_torznab_request(c.params, kKey, TorznabLimits{});
    std::string shown;
    for (const auto& [k, v] : c.params) shown += k + "=" + v + "&";
    if (c.error == 0) {
      ASSERT_TRUE(std::holds_alternative<TorznabRequest>(read)) << shown;
      EXPECT_EQ(std::get<TorznabRequest>(read).function, c.function) << shown;
    } else {
      ASSERT_TRUE(std::holds_alternative<TorznabError>(read)) << shown;
      EXPECT_EQ(std::get<TorznabError>(read).code, c.error) << shown;
    }
  }
}

TEST(TorznabRequest, OffsetLimitAndBudgetAreReadAndTheLimitIsCut) {
  const TorznabLimits limits{10, 50};
  const std::string key(kKey);
  auto read = read_torznab_request({{"apikey", key}, {"q", "a b"}}, kKey, limits);
  EXPECT_EQ(std::get<TorznabRequest>(read).limit, 10);
  EXPECT_EQ(std::get<TorznabRequest>(read).query, "a b");
  EXPECT_FALSE(std::get<TorznabRequest>(read).budget_seconds);
  read = read_torznab_request(
      {{"apikey", key}, {"q", "a"}, {"offset", "20"}, {"limit", "500"}, {"budget", "0"}}, kKey,
      limits);
  EXPECT_EQ(std::get<TorznabRequest>(read).offset, 20);
  EXPECT_EQ(std::get<TorznabRequest>(read).limit, 50);
  // A budget under the least one is raised to it.
  EXPECT_EQ(std::get<TorznabRequest>(read).budget_seconds, kMinBudgetSeconds);
  read = read_torznab_request({{"apikey", key}, {"q", "a"}, {"budget", "7"}}, kKey, limits);
  EXPECT_EQ(std::get<TorznabRequest>(read).budget_seconds, 7);
}

TEST(TorznabRequest, AServerWithoutAKeyRefusesEveryRequest) {
  const auto read = read_torznab_request({{"apikey", ""}, {"t", "caps"}}, "", TorznabLimits{});
  EXPECT_EQ(std::get<TorznabError>(read).code, kTorznabBadApiKey);
}

}  // namespace
}  // namespace korvane
