#include "torrent/output_format.h"
#include "text/printable.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "text/text_utils.h"
#include "torrent/magnet_link.h"

namespace korvane {
namespace {

constexpr std::string_view kEllipsis = "…";
constexpr int kMinNameColumns = 12;

// The longest prefix of `text` no wider than `columns`, with "…" when cut.
std::string fit(std::string_view text, int columns) {
  if (display_width(text) <= columns) return std::string(text);
  std::string out;
  int used = 0;
  bool full = false;
  for_each_utf8_char(text, [&](char32_t c, std::string_view bytes) {
    const int w = char_display_width(c);
    if (full || used + w > columns - 1) {
      full = true;
      return;
    }
    out.append(bytes);
    used += w;
  });
  return out.append(kEllipsis);
}

std::string pad(std::string text, int columns) {
  const int width = display_width(text);
  if (width < columns) text.append(columns - width, ' ');
  return text;
}

std::string quoted(std::string_view field, std::string_view specials) {
  if (field.find_first_of(specials) == std::string_view::npos) return std::string(field);
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  return out + "\"";
}

// A CSV cell that a spreadsheet would take for a formula (it starts with
// "=", "+", "-", "@", a tab or a carriage return) gets a "'" in front, so
// that a site's text is shown and never run.
std::string spreadsheet_safe(std::string_view cell) {
  if (cell.empty() || std::string_view("=+-@\t\r").find(cell.front()) == std::string_view::npos) {
    return std::string(cell);
  }
  return "'" + std::string(cell);
}

constexpr std::string_view kTsvSpecials = "\t\"\r\n";

void write_csv(std::ostream& out, const std::vector<ResultRow>& rows, bool with_sources,
               const std::vector<std::string_view>& titles, const ExtraColumns* extra = nullptr) {
  std::vector<std::string_view> header = titles;
  if (!with_sources) header.pop_back();
  if (extra) header.insert(header.end(), extra->titles.begin(), extra->titles.end());
  write_csv_line(out, header);
  for (size_t i = 0; i < rows.size(); ++i) {
    const ResultRow& row = rows[i];
    const std::string sources = with_sources ? sources_text(row) : "";
    std::vector<std::string_view> cells = {row.name, row.size, row.magnet};
    if (with_sources) cells.push_back(sources);
    const std::vector<std::string> added = extra ? extra->cells(i) : std::vector<std::string>{};
    cells.insert(cells.end(), added.begin(), added.end());
    write_csv_line(out, cells);
  }
}

void write_table(std::ostream& out, const ResultTable& rows, int terminal_columns,
                 const std::vector<ResultRow>& shown, bool with_sources,
                 const ExtraColumns* extra) {
  int size_w = display_width("大小"), name_w = display_width("名称");
  int sources_w = 0;
  // The extra columns' cells, made printable, and each column's width.
  std::vector<std::vector<std::string>> extra_cells;
  std::vector<int> extra_w;
  if (extra) {
    for (const std::string& title : extra->table_titles) extra_w.push_back(display_width(title));
    for (size_t i = 0; i < shown.size(); ++i) {
      std::vector<std::string>& cells = extra_cells.emplace_back(extra->cells(i));
      cells.resize(extra_w.size());
      for (size_t c = 0; c < cells.size(); ++c) {
        cells[c] = printable(cells[c]);
        extra_w[c] = std::max(extra_w[c], display_width(cells[c]));
      }
    }
  }
  int all_extra_w = 0;
  for (int w : extra_w) all_extra_w += w + 2;
  // Each row's number from 1, the one --pick takes, right-aligned.
  const int number_w = static_cast<int>(std::to_string(std::max<size_t>(shown.size(), 1)).size());
  for (const ResultRow& row : shown) {
    size_w = std::max(size_w, display_width(row.size));
    name_w = std::max(name_w, display_width(row.name));
    if (with_sources) sources_w = std::max(sources_w, display_width(sources_text(row)) + 2);
  }
  if (terminal_columns > 0) {
    int magnet_w = static_cast<int>(kMagnetPrefix.size()) + 40;
    name_w =
        std::min(name_w, std::max(kMinNameColumns, terminal_columns - number_w - size_w - magnet_w -
                                                       sources_w - all_extra_w - 6));
  }
  out << std::string(number_w - 1, ' ') << "#  " << pad("名称", name_w) << "  "
      << pad("大小", size_w);
  for (size_t c = 0; c < extra_w.size(); ++c) {
    out << "  " << pad(extra->table_titles[c], extra_w[c]);
  }
  out << "  磁力链接";
  if (with_sources)
    out << std::string(kMagnetPrefix.size() + 40 - display_width("磁力链接") + 2, ' ') << "来源";
  out << '\n';
  for (size_t i = 0; i < shown.size(); ++i) {
    const ResultRow& row = shown[i];
    const std::string number = std::to_string(i + 1);
    out << std::string(number_w - number.size(), ' ') << number << "  "
        << pad(fit(row.name, name_w), name_w) << "  " << pad(row.size, size_w) << "  ";
    for (size_t c = 0; c < extra_w.size(); ++c) out << pad(extra_cells[i][c], extra_w[c]) << "  ";
    if (with_sources) {
      out << pad(row.magnet, static_cast<int>(kMagnetPrefix.size()) + 40) << "  "
          << printable(sources_text(row));
    } else {
      out << row.magnet;
    }
    out << '\n';
  }
  out << rows.size() << " 条\n";
}

}  // namespace

nlohmann::ordered_json row_json(const ResultRow& row, bool with_sources) {
  nlohmann::ordered_json json = {{"name", row.name}, {"size", row.size}, {"magnet", row.magnet}};
  if (with_sources) json["engines"] = row.sources;
  if (!row.extras.empty()) {
    nlohmann::ordered_json extra = nlohmann::ordered_json::object();
    for (const auto& [key, value] : row.extras) extra[key] = value;
    json["extra"] = std::move(extra);
  }
  return json;
}

std::optional<OutputFormat> parse_output_format(std::string_view name) {
  static const std::pair<std::string_view, OutputFormat> kNames[] = {
      {"table", OutputFormat::kTable}, {"json", OutputFormat::kJson},
      {"jsonl", OutputFormat::kJsonl}, {"tsv", OutputFormat::kTsv},
      {"csv", OutputFormat::kCsv},     {"magnet", OutputFormat::kMagnet}};
  for (const auto& [text, format] : kNames) {
    if (text == name) return format;
  }
  return std::nullopt;
}

std::string aligned_columns(std::string_view table) {
  std::vector<std::vector<std::string_view>> lines;
  std::vector<int> widths;
  for (std::string_view rest = table; !rest.empty();) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    std::vector<std::string_view>& cells = lines.emplace_back();
    for (std::string_view line = rest.substr(0, end);;) {
      const size_t tab = line.find('\t');
      cells.push_back(line.substr(0, tab));
      if (tab == std::string_view::npos) break;
      line.remove_prefix(tab + 1);
    }
    for (size_t i = 0; i + 1 < cells.size(); ++i) {
      if (widths.size() <= i) widths.push_back(0);
      widths[i] = std::max(widths[i], display_width(cells[i]));
    }
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  std::string out;
  for (const std::vector<std::string_view>& cells : lines) {
    for (size_t i = 0; i < cells.size(); ++i) {
      out += i + 1 < cells.size() ? pad(std::string(cells[i]), widths[i]) + "  "
                                  : std::string(cells[i]);
    }
    out += '\n';
  }
  return out;
}

void write_csv_line(std::ostream& out, const std::vector<std::string_view>& cells) {
  const char* separator = "";
  for (std::string_view cell : cells) {
    out << separator << quoted(spreadsheet_safe(cell), ",\"\r\n");
    separator = ",";
  }
  out << '\n';
}

std::string tsv_cell(std::string_view cell) { return quoted(cell, kTsvSpecials); }

void write_rows(std::ostream& out, const ResultTable& rows, OutputFormat format,
                int terminal_columns, bool to_terminal, bool with_sources,
                const ExtraColumns* extra) {
  const auto json_of = [&](size_t i) {
    nlohmann::ordered_json json = row_json(rows[i], with_sources);
    if (extra) extra->add_json(i, json);
    return json;
  };
  const bool clean = to_terminal || format == OutputFormat::kTable;
  std::vector<ResultRow> shown;
  shown.reserve(rows.size());
  for (const ResultRow& row : rows) {
    if (!clean) {
      shown.push_back(row);
      continue;
    }
    ResultRow printed{printable(row.name), printable(row.size), printable(row.magnet)};
    printed.sources = row.sources;
    shown.push_back(std::move(printed));
  }
  switch (format) {
    case OutputFormat::kTable:
      return write_table(out, rows, terminal_columns, shown, with_sources, extra);
    case OutputFormat::kJson: {
      nlohmann::ordered_json array = nlohmann::ordered_json::array();
      for (size_t i = 0; i < rows.size(); ++i) array.push_back(json_of(i));
      out << array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
      return;
    }
    case OutputFormat::kJsonl:
      for (size_t i = 0; i < rows.size(); ++i) {
        out << json_of(i).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
            << '\n';
      }
      return;
    case OutputFormat::kCsv:
      return write_csv(out, shown, with_sources, {"name", "size", "magnet", "sources"}, extra);
    case OutputFormat::kTsv: {
      out << "name\tsize\tmagnet" << (with_sources ? "\tsources" : "");
      if (extra) {
        for (const std::string& title : extra->titles) out << '\t' << tsv_cell(title);
      }
      out << '\n';
      for (size_t i = 0; i < shown.size(); ++i) {
        const ResultRow& row = shown[i];
        out << tsv_cell(row.name) << '\t' << tsv_cell(row.size) << '\t' << tsv_cell(row.magnet);
        if (with_sources) out << '\t' << tsv_cell(sources_text(row));
        if (extra) {
          for (const std::string& cell : extra->cells(i)) out << '\t' << tsv_cell(cell);
        }
        out << '\n';
      }
      return;
    }
    case OutputFormat::kMagnet:
      for (const ResultRow& row : shown) {
        if (is_well_formed_magnet(row.magnet)) out << row.magnet << '\n';
      }
      return;
  }
}

void write_spreadsheet_csv(std::ostream& out, const ResultTable& rows, bool with_sources) {
  out << "\xEF\xBB\xBF";
  write_csv(out, rows, with_sources, {"名称", "大小", "磁力链接", "来源"});
}

}  // namespace korvane
