#include "cli/swarm_output.h"

#include <algorithm>
#include <string>

#include "text/age_text.h"
#include "text/printable.h"
#include "text/size_text.h"

namespace korvane::cli {
namespace {

using Json = nlohmann::ordered_json;

std::string count_text(int count) { return count < 0 ? "" : std::to_string(count); }

Json count_json(int count) { return count < 0 ? Json() : Json(count); }

std::string warnings_text(const SwarmResult& result) {
  std::string text;
  for (const SwarmWarning& warning : result.warnings) {
    text += (text.empty() ? "" : "；") + warning.text;
  }
  return text;
}

// What the table calls a torrent: its name, else its hash, else the link.
std::string shown_name(const SwarmResult& result) {
  if (!result.name.empty()) return result.name;
  return result.hash.empty() ? result.magnet : result.hash;
}

void write_table(std::ostream& out, const std::vector<SwarmResult>& results) {
  std::string table = "名称\t大小\t做种\t下载\t文件\t检查\t警告\n";
  size_t seeded = 0;
  for (const SwarmResult& r : results) {
    seeded += r.verdict == SwarmVerdict::kSeeded ? 1 : 0;
    const bool metadata = r.has_metadata();
    table += printable(shown_name(r)) + '\t' + (metadata ? readable_size(r.size_bytes) : "") +
             '\t' + count_text(r.seeders) + '\t' + count_text(r.leechers) + '\t' +
             (metadata ? std::to_string(r.files.size()) : "") + '\t' + swarm_verdict_line(r) +
             '\t' + printable(warnings_text(r)) + '\n';
  }
  out << aligned_columns(table) << results.size() << " 个种子，" << seeded << " 个有人做种\n";
}

void write_separated(std::ostream& out, const std::vector<SwarmResult>& results, bool csv) {
  const auto line = [&](const std::vector<std::string>& cells) {
    if (csv) {
      write_csv_line(out, std::vector<std::string_view>(cells.begin(), cells.end()));
      return;
    }
    for (size_t i = 0; i < cells.size(); ++i) out << (i ? "\t" : "") << tsv_cell(cells[i]);
    out << '\n';
  };
  line({"hash", "name", "size_bytes", "files", "seeders", "leechers", "verdict", "reason",
        "warnings", "seconds"});
  for (const SwarmResult& r : results) {
    const bool metadata = r.has_metadata();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", r.seconds);
    line({r.hash, r.name, metadata ? std::to_string(r.size_bytes) : "",
          metadata ? std::to_string(r.files.size()) : "", count_text(r.seeders),
          count_text(r.leechers), std::string(swarm_verdict_text(r.verdict)),
          std::string(swarm_failure_text(r.failure)), warnings_text(r), seconds});
  }
}

}  // namespace

Json swarm_result_json(const SwarmResult& r) {
  Json files = Json::array();
  for (const SwarmFile& file : r.files) {
    files.push_back({{"path", file.path}, {"size_bytes", file.size_bytes}});
  }
  Json warnings = Json::array();
  for (const SwarmWarning& w : r.warnings) {
    warnings.push_back({{"kind", swarm_warning_key(w.kind)}, {"text", w.text}});
  }
  const bool metadata = r.has_metadata();
  return {{"hash", r.hash},
          {"name", r.name},
          {"size_bytes", metadata ? Json(r.size_bytes) : Json()},
          {"files", std::move(files)},
          {"piece_bytes", metadata ? Json(r.piece_bytes) : Json()},
          {"private", metadata ? Json(r.is_private) : Json()},
          {"seeders", count_json(r.seeders)},
          {"leechers", count_json(r.leechers)},
          {"verdict", swarm_verdict_key(r.verdict)},
          {"verdict_text", swarm_verdict_text(r.verdict)},
          {"reason", swarm_failure_text(r.failure)},
          {"warnings", std::move(warnings)},
          {"seconds", r.seconds},
          {"checked_at", r.checked_at},
          {"magnet", r.magnet}};
}

void write_swarm_results(std::ostream& out, const std::vector<SwarmResult>& results,
                         OutputFormat format) {
  switch (format) {
    case OutputFormat::kTable:
      return write_table(out, results);
    case OutputFormat::kJson: {
      Json array = Json::array();
      for (const SwarmResult& r : results) array.push_back(swarm_result_json(r));
      out << array.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
      return;
    }
    case OutputFormat::kJsonl:
      for (const SwarmResult& r : results) {
        out << swarm_result_json(r).dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
      }
      return;
    case OutputFormat::kCsv:
    case OutputFormat::kTsv:
      return write_separated(out, results, format == OutputFormat::kCsv);
    case OutputFormat::kMagnet:
      return;
  }
}

bool any_checked(const std::vector<std::optional<SwarmResult>>& checks) {
  return std::any_of(checks.begin(), checks.end(),
                     [](const std::optional<SwarmResult>& check) { return check.has_value(); });
}

ExtraColumns swarm_columns(const std::vector<std::optional<SwarmResult>>& checks,
                           long long fresh_since, long long now) {
  ExtraColumns columns;
  columns.table_titles = {"做种", "下载", "检查"};
  columns.titles = {"seeders", "leechers", "check"};
  columns.cells = [&checks, fresh_since, now](size_t row) -> std::vector<std::string> {
    if (row >= checks.size() || !checks[row]) return {"", "", ""};
    const SwarmResult& r = *checks[row];
    std::string verdict = swarm_verdict_line(r);
    if (r.checked_at < fresh_since) verdict += "，" + age_text(r.checked_at, now);
    if (!r.warnings.empty()) verdict += "；" + warnings_text(r);
    return {count_text(r.seeders), count_text(r.leechers), verdict};
  };
  columns.add_json = [&checks](size_t row, Json& object) {
    if (row >= checks.size() || !checks[row]) return;
    Json fields = swarm_result_json(*checks[row]);
    object["torrent_name"] = fields["name"];
    for (auto& [key, value] : fields.items()) {
      if (key != "name" && key != "magnet") object[key] = value;
    }
  };
  return columns;
}

}  // namespace korvane::cli
