#include "search/engine_check.h"

#include <cstdio>

#include "engine/engine_catalogue.h"
#include "web/text_encoding.h"
#include "web/web_address.h"

namespace korvane {
namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

void compare_row(const ResultRow& want, const ResultRow& got, const std::string& where,
                 std::vector<std::string>& out) {
  if (got.name != want.name) {
    out.push_back(where + "第一行名称应为 " + quoted(want.name) + "，实为 " + quoted(got.name));
  }
  if (got.size != want.size) {
    out.push_back(where + "第一行大小应为 " + quoted(want.size) + "，实为 " + quoted(got.size));
  }
  if (got.magnet != want.magnet) {
    out.push_back(where + "第一行链接应为 " + quoted(want.magnet) + "，实为 " + quoted(got.magnet));
  }
}

}  // namespace

FirstPageReading read_first_page(const SearchEngine& engine, const std::string& keyword,
                                 const std::string& text) {
  FirstPageReading reading;
  FirstPage first = read_probe_page(engine, keyword, text);
  reading.count = first.count;
  reading.rows = std::move(first.page.rows);
  reading.next_link = std::move(first.page.next_link);
  reading.took = first.page.took;
  reading.budget = first.page.budget;
  reading.out_of_time = first.page.out_of_budget;
  reading.pages = pages_for_hits(engine, reading.count.number);
  if (reading.pages == 0 && !reading.rows.empty()) reading.pages = 1;
  for (const ResultRow& row : reading.rows) {
    reading.rows_without_size += row.size.empty() ? 1 : 0;
    reading.rows_without_hash += row.magnet.size() == kMagnetPrefix.size() ? 1 : 0;
  }
  return reading;
}

std::string slow_reading_warning(const FirstPageReading& reading) {
  using std::chrono::duration;
  auto seconds = [](auto time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", duration<double>(time).count());
    return std::string(text);
  };
  constexpr std::string_view kAdvice = "请简化表达式（避免嵌套的重复，如 (x+x+)+）";
  if (reading.out_of_time) {
    return "表达式太慢：这一页在限时 " + seconds(reading.budget) +
           " 秒内没有读完，只读出了一部分；" + std::string(kAdvice);
  }
  if (reading.budget.count() > 0 && reading.took > reading.budget / 16) {
    return "表达式很慢：读这一页用了 " + seconds(reading.took) + " 秒（每页限时 " +
           seconds(reading.budget) + " 秒），较大的页面会读不全；" + std::string(kAdvice);
  }
  return "";
}

std::vector<std::string> planned_addresses(const SearchEngine& engine, const std::string& keyword,
                                           const FirstPageReading& reading, int most) {
  std::vector<std::string> addresses = {first_page_address(engine, keyword)};
  if (reading.count.number <= 0) {
    if (!reading.next_link.empty() && !reading.rows.empty()) {
      const std::string next = resolve_link(addresses[0], reading.next_link);
      if (!next.empty()) addresses.push_back(next);
    }
    return addresses;
  }
  for (int n = 2; n <= std::min(reading.pages, most); ++n) {
    addresses.push_back(page_address(engine, keyword, n));
  }
  return addresses;
}

FirstPageReading read_first_page_bytes(const SearchEngine& engine, const std::string& keyword,
                                       const std::string& bytes, const std::string& content_type) {
  return read_first_page(engine, keyword,
                         decode_page(bytes, engine.charset, content_type_charset(content_type)));
}

std::vector<std::string> check_engine_samples(const SearchEngine& engine,
                                              std::vector<std::string>* warnings) {
  std::vector<std::string> out;
  for (const EngineSample& sample : engine.samples) {
    const std::string where = sample.page + ": ";
    std::string bytes;
    if (Status status = read_sample_page(engine, sample, bytes); !status) {
      out.push_back(status.message());
      continue;
    }
    const FirstPageReading reading =
        read_first_page_bytes(engine, sample.keyword, bytes, sample.content_type);
    if (const std::string slow = slow_reading_warning(reading); warnings && !slow.empty()) {
      warnings->push_back(where + slow);
    }
    if (sample.number && reading.count.number != *sample.number) {
      out.push_back(where + "读出的数应为 " + std::to_string(*sample.number) + "，实为 " +
                    std::to_string(reading.count.number));
    }
    if (sample.rows && static_cast<int>(reading.rows.size()) != *sample.rows) {
      out.push_back(where + "应有 " + std::to_string(*sample.rows) + " 行，实有 " +
                    std::to_string(reading.rows.size()) + " 行");
    }
    if (sample.first_row) {
      if (reading.rows.empty()) {
        out.push_back(where + "没有读出任何一行");
      } else {
        compare_row(*sample.first_row, reading.rows.front(), where, out);
      }
    }
  }
  return out;
}

LiveCheck check_engine_live(const SearchEngine& engine, const std::string& keyword,
                            const PageFetcher& fetcher, int timeout_seconds,
                            const std::atomic<bool>& cancel) {
  LiveCheck check;
  PageRequest request;
  request.url = first_page_address(engine, keyword);
  request.timeout_seconds = timeout_seconds;
  request.charset = engine.charset;
  const PageFetch page = fetcher(request, cancel);
  check.status = page.status;
  check.reason = page.reason;
  // A page that broke off still shows whether the engine reads it: rows
  // before the break mean it works.
  check.reading = read_first_page(engine, keyword, page.text);
  if (!check.reading.rows.empty()) {
    check.verdict = EngineVerdict::kWorks;
  } else if (page.failed) {
    check.verdict = EngineVerdict::kUnreachable;
  } else if (check.reading.count.found && check.reading.count.number == 0) {
    check.verdict = EngineVerdict::kNoHits;
  } else {
    check.verdict = EngineVerdict::kLayoutChanged;
  }
  return check;
}

}  // namespace korvane
