// How an engine fared in a search: pages fetched and failed, rows, time, and
// a verdict, for the status bar, a tab's tooltip and the command line.
#ifndef KORVANE_SEARCH_ENGINE_HEALTH_H_
#define KORVANE_SEARCH_ENGINE_HEALTH_H_

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "torrent/result_row.h"

namespace korvane {

enum class EngineVerdict {
  kRunning,        // the search has not ended yet
  kWorks,          // rows came: a count and rows, or rows of a single page
  kNoHits,         // the site says there are no hits
  kUnreachable,    // the first page (or every page) could not be fetched
  kLayoutChanged,  // pages came but gave neither a count nor rows
  kStopped,        // the user stopped the search before all its pages were read
  kFailed,         // the search itself failed (EngineHealth::reason says why)
};

// The user's words for a verdict: "搜索中", "可用", "无结果", "无法连接",
// "版式可能已变", "已停止", "搜索失败".
std::string verdict_text(EngineVerdict verdict);

struct EngineHealth {
  std::string label;
  EngineVerdict verdict = EngineVerdict::kRunning;
  int pages_total = 0;  // pages a search fetches; 0 while probing
  int pages_done = 0;   // fetched or failed
  int pages_failed = 0;
  // Pages on which a pattern hit its match limit or the reading ran out of
  // time: some rows may be missing.
  int pages_cut = 0;
  int rows = 0;  // rows without repeats
  double seconds = 0;
  // Why the first page failed (kUnreachable, "找不到主机名") or the search
  // did (kFailed, "无法启动搜索线程"), in the user's words; "".
  std::string reason;
  // Times the site asked the search to wait (429 or 503 with Retry-After)
  // and was waited for, and the seconds of those pauses added up.
  int site_waits = 0;
  int site_wait_seconds = 0;
  // The host that answered when it was not the first one tried (a mirror,
  // after the first host could not be reached); "".
  std::string via_host;
};

// One engine in a few words: "引擎1 12/20页", "引擎2 无结果",
// "引擎3 8/8页，2页失败", "引擎2 已停止 46/301页", "引擎1 无法连接（连接被
// 拒绝）", "引擎1 搜索失败（无法启动搜索线程）"; then the mirror that
// answered ("，经由 b.example.org"), "，部分结果未能读出" when a pattern hit
// its match limit on a page and, when the site asked to wait, "，站点限速，
// 等待 2 次".
std::string health_summary(const EngineHealth& health);
// Every engine's summary, joined by " · ".
std::string health_summaries(const std::vector<EngineHealth>& engines);
// A table, one line per engine: label, verdict, pages, failed pages, rows,
// seconds. The verdict cell holds the reason of a failure, the mirror that
// answered, the pages on which a pattern hit its match limit ("，3页部分结果
// 未能读出") and, when the site asked to wait, "，站点限速，等待 2 次，共 3 秒".
// Lines end with "\n".
std::string health_table(const std::vector<EngineHealth>& engines);

// What the user is told when a search found nothing: which engines, and what
// happened to each, lines joined by `line_break`.
std::string no_rows_message(const std::vector<EngineHealth>& engines, std::string_view line_break);

// One JSON object: {"rows": [...as json writes them...], "health": [{"engine",
// "verdict", "verdict_text", "pages_done", "pages_total", "pages_failed",
// "rows", "seconds", "reason", "via_host"}, ...]}.
void write_rows_and_health(std::ostream& out, const ResultTable& rows,
                           const std::vector<EngineHealth>& health, bool with_sources);

}  // namespace korvane

#endif  // KORVANE_SEARCH_ENGINE_HEALTH_H_
