// The texts of the status bar's panel 2 and of a search tab's tooltip: the
// selected list's row count (and the rows shown while its filter is in
// force), how its search's engines fare while it runs and how they fared
// after, and the note of pages left out.
#ifndef KORVANE_APP_STATUS_TEXTS_H_
#define KORVANE_APP_STATUS_TEXTS_H_

#include <QString>
#include <QStringList>
#include <vector>

#include "search/engine_health.h"

namespace korvane {

// Count prefix, `rows` in decimal without separators, count suffix.
QString result_count_text(int rows);

// "显示 SHOWN / 共 TOTAL 条": the count while a filter is in force.
QString filtered_count_text(int shown, int total);

// "引擎3、引擎4 未设置站点，已跳过": the engines a search left out.
QString skipped_engines_text(const QStringList& labels);

// Every engine's health_summary joined by " · ", then the engines left out:
// "引擎1 12/20页 · 引擎2 无结果 · 引擎3 未设置站点，已跳过". While the search
// runs it starts with "搜索中："; after the user pressed stop, "正在停止：".
QString health_status_text(const std::vector<EngineHealth>& health, const QStringList& skipped,
                           bool running, bool stopping);

// health_table as an HTML table for a tooltip: a header row, one row per
// engine, and a line naming the engines left out.
QString health_table_html(const std::vector<EngineHealth>& health, const QStringList& skipped);

// The note that a search fetched only `fetched` of `wanted` pages; with an
// engine's label in front when given.
QString page_cap_text(int wanted, int fetched, const QString& engine_label = QString());

}  // namespace korvane

#endif  // KORVANE_APP_STATUS_TEXTS_H_
