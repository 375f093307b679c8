#include "app/results/status_texts.h"

#include "app/base/enciphered_text.h"

namespace korvane {

QString result_count_text(int rows) {
  return QString::fromStdString(decipher(ciphered::kCountPrefix)) + QString::number(rows) +
         QString::fromStdString(decipher(ciphered::kCountSuffix));
}

QString filtered_count_text(int shown, int total) {
  return QStringLiteral("显示 %1 / 共 %2 条").arg(shown).arg(total);
}

QString skipped_engines_text(const QStringList& labels) {
  return labels.join(QStringLiteral("、")) + QStringLiteral(" 未设置站点，已跳过");
}

QString health_status_text(const std::vector<EngineHealth>& health, const QStringList& skipped,
                           bool running, bool stopping) {
  QString text = QString::fromStdString(health_summaries(health));
  if (!skipped.isEmpty()) {
    if (!text.isEmpty()) text += QStringLiteral(" · ");
    text += skipped_engines_text(skipped);
  }
  if (stopping) return QStringLiteral("正在停止：") + text;
  if (running) return QStringLiteral("搜索中：") + text;
  return text;
}

QString health_table_html(const std::vector<EngineHealth>& health, const QStringList& skipped) {
  const QStringList lines =
      QString::fromStdString(health_table(health)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\">");
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString cell = i == 0 ? QStringLiteral("th") : QStringLiteral("td");
    html += QStringLiteral("<tr>");
    for (const QString& text : lines[i].split(QLatin1Char('\t'))) {
      html += QStringLiteral("<%1 align=\"left\" style=\"white-space:nowrap\">%2</%1>")
                  .arg(cell, text.toHtmlEscaped());
    }
    html += QStringLiteral("</tr>");
  }
  html += QStringLiteral("</table>");
  if (!skipped.isEmpty()) {
    html += QStringLiteral("<p>%1</p>").arg(skipped_engines_text(skipped).toHtmlEscaped());
  }
  return html;
}

QString page_cap_text(int wanted, int fetched, const QString& engine_label) {
  return engine_label +
         QStringLiteral("结果过多：只取前 %1 页（共 %2 页）").arg(fetched).arg(wanted);
}

}  // namespace korvane
