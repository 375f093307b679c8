#include "search/engine_health.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "torrent/output_format.h"

namespace korvane {
namespace {

std::string pages_text(const EngineHealth& h) {
  std::string text = std::to_string(h.pages_done) + "/" + std::to_string(h.pages_total) + "页";
  if (h.pages_failed > 0) text += "，" + std::to_string(h.pages_failed) + "页失败";
  return text;
}

std::string with_reason(std::string text, const EngineHealth& h) {
  if (!h.reason.empty()) text += "（" + h.reason + "）";
  return text;
}

std::string with_via(std::string text, const EngineHealth& h) {
  if (!h.via_host.empty()) text += "，经由 " + h.via_host;
  return text;
}

// "，站点限速，等待 2 次" (and "，共 3 秒" with `seconds`) after a site asked
// to wait; "" when it did not.
std::string site_wait_text(const EngineHealth& h, bool seconds) {
  if (h.site_waits == 0) return "";
  std::string text = "，站点限速，等待 " + std::to_string(h.site_waits) + " 次";
  if (seconds) text += "，共 " + std::to_string(h.site_wait_seconds) + " 秒";
  return text;
}

// "，部分结果未能读出" (with `count`: "，3页部分结果未能读出") when a pattern
// hit its match limit on a page; "" when none did.
std::string cut_text(const EngineHealth& h, bool count) {
  if (h.pages_cut == 0) return "";
  return "，" + (count ? std::to_string(h.pages_cut) + "页" : std::string()) + "部分结果未能读出";
}

std::string summary_without_waits(const EngineHealth& h) {
  switch (h.verdict) {
    case EngineVerdict::kRunning:
      return h.label + " " + (h.pages_total == 0 ? std::string("连接中") : pages_text(h));
    case EngineVerdict::kWorks:
      return h.label + " " + pages_text(h);
    case EngineVerdict::kStopped:
      // Stopped while the first page was still being asked for: nothing was
      // planned yet.
      if (h.pages_total == 0) return h.label + " " + verdict_text(h.verdict);
      return h.label + " " + verdict_text(h.verdict) + " " + pages_text(h);
    case EngineVerdict::kUnreachable:
    case EngineVerdict::kFailed:
      return with_reason(h.label + " " + verdict_text(h.verdict), h);
    default:
      return h.label + " " + verdict_text(h.verdict);
  }
}

// Each verdict's key in json and its words for the user.
struct VerdictWords {
  EngineVerdict verdict;
  const char* key;
  const char* text;
};
constexpr VerdictWords kVerdictWords[] = {
    {EngineVerdict::kRunning, "running", "搜索中"},
    {EngineVerdict::kWorks, "works", "可用"},
    {EngineVerdict::kNoHits, "no_hits", "无结果"},
    {EngineVerdict::kUnreachable, "unreachable", "无法连接"},
    {EngineVerdict::kLayoutChanged, "layout_changed", "版式可能已变"},
    {EngineVerdict::kStopped, "stopped", "已停止"},
    {EngineVerdict::kFailed, "failed", "搜索失败"},
};

const VerdictWords& verdict_words(EngineVerdict verdict) {
  for (const VerdictWords& words : kVerdictWords) {
    if (words.verdict == verdict) return words;
  }
  static constexpr VerdictWords kNone{EngineVerdict::kFailed, "", ""};
  return kNone;
}

}  // namespace

std::string verdict_text(EngineVerdict verdict) { return verdict_words(verdict).text; }

std::string health_summary(const EngineHealth& h) {
  return with_via(summary_without_waits(h), h) + cut_text(h, /*count=*/false) +
         site_wait_text(h, /*seconds=*/false);
}

std::string health_summaries(const std::vector<EngineHealth>& engines) {
  std::string text;
  for (const EngineHealth& h : engines) text += (text.empty() ? "" : " · ") + health_summary(h);
  return text;
}

std::string health_table(const std::vector<EngineHealth>& engines) {
  std::string table = "引擎\t结论\t页\t失败页\t行\t用时\n";
  for (const EngineHealth& h : engines) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f秒", h.seconds);
    table += h.label + "\t" + with_via(with_reason(verdict_text(h.verdict), h), h) +
             cut_text(h, true) + site_wait_text(h, true) + "\t" + std::to_string(h.pages_done) +
             "/" + std::to_string(h.pages_total) + "\t" + std::to_string(h.pages_failed) + "\t" +
             std::to_string(h.rows) + "\t" + seconds + "\n";
  }
  return table;
}

std::string no_rows_message(const std::vector<EngineHealth>& engines, std::string_view line_break) {
  const std::string br(line_break);
  if (engines.size() == 1) {
    const EngineHealth& h = engines.front();
    switch (h.verdict) {
      case EngineVerdict::kNoHits:
        return h.label + "没有找到相关的结果" + br + "换个关键词，或切换别的引擎搜索";
      case EngineVerdict::kLayoutChanged:
        return h.label + "的页面读不出结果，站点可能改了版式" + br +
               "可在“引擎设置…”中检查该引擎，或切换别的引擎搜索";
      default:
        return with_reason(h.label + "暂不可用，请稍后重试", h) + br +
               "如无法解决请切换别的引擎搜索";
    }
  }
  std::string message = "所有引擎都没有找到结果：";
  for (const EngineHealth& h : engines) {
    message += br + h.label + "：" + with_reason(verdict_text(h.verdict), h);
  }
  return message;
}

void write_rows_and_health(std::ostream& out, const ResultTable& rows,
                           const std::vector<EngineHealth>& health, bool with_sources) {
  nlohmann::ordered_json doc = {{"rows", nlohmann::ordered_json::array()},
                                {"health", nlohmann::ordered_json::array()}};
  for (const ResultRow& row : rows) doc["rows"].push_back(row_json(row, with_sources));
  for (const EngineHealth& h : health) {
    doc["health"].push_back({{"engine", h.label},
                             {"verdict", verdict_words(h.verdict).key},
                             {"verdict_text", verdict_text(h.verdict)},
                             {"pages_done", h.pages_done},
                             {"pages_total", h.pages_total},
                             {"pages_failed", h.pages_failed},
                             {"pages_cut", h.pages_cut},
                             {"rows", h.rows},
                             {"seconds", h.seconds},
                             {"reason", h.reason},
                             {"via_host", h.via_host},
                             {"site_waits", h.site_waits},
                             {"site_wait_seconds", h.site_wait_seconds}});
  }
  out << doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace korvane
