// How rows are written out: table, json, jsonl, tsv, csv or magnet. The
// command line writes its results so, and the window exports a list so.
#ifndef KORVANE_TORRENT_OUTPUT_FORMAT_H_
#define KORVANE_TORRENT_OUTPUT_FORMAT_H_

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "torrent/result_row.h"

namespace korvane {

enum class OutputFormat { kTable, kJson, kJsonl, kTsv, kCsv, kMagnet };

std::optional<OutputFormat> parse_output_format(std::string_view name);

// `table` (lines of cells separated by tabs, each line ending in "\n") with
// each column but the last padded with spaces to its widest cell
// (display_width), two spaces between columns: for a reader of a terminal.
std::string aligned_columns(std::string_view table);

// Columns that a caller adds to every row (the swarm check's seeders,
// downloaders and verdict): their titles in the table and in csv and tsv,
// a row's cells, and what the row's json object gains.
struct ExtraColumns {
  std::vector<std::string> table_titles;  // table: after 大小, before 磁力链接
  std::vector<std::string> titles;        // csv and tsv: after the last column
  std::function<std::vector<std::string>(size_t row)> cells;
  std::function<void(size_t row, nlohmann::ordered_json& object)> add_json;
};

// A row as json and jsonl write it: name, size and magnet, "engines" with
// `with_sources`, then an "extra" object with the fields an engine names
// beyond those, when it has any.
nlohmann::ordered_json row_json(const ResultRow& row, bool with_sources);

// Writes `rows` in `format`. A table numbers its rows from 1 in a first
// column "#" (the numbers korvane-search --pick takes) and fits
// `terminal_columns` (0: no limit), cutting names that do not fit with "…". Texts bound for a
// terminal pass through printable(); json and jsonl escape control characters anyway. The magnet
// format writes only the well-formed links (is_well_formed_magnet); the others write every row as
// it is. With `with_sources` (a search of several engines) json and jsonl rows carry an "engines"
// array, and table, tsv and csv a sources column. A csv cell that starts with "=", "+", "-", "@", a
// tab or a carriage return is written with a "'" in front, so that a spreadsheet shows a site's
// text and never runs it as a formula. With `extra`, every row gains its columns (not in the magnet
// format).
void write_rows(std::ostream& out, const ResultTable& rows, OutputFormat format,
                int terminal_columns, bool to_terminal, bool with_sources = false,
                const ExtraColumns* extra = nullptr);

// One line of csv cells, each made safe for a spreadsheet and quoted where
// it needs to be, as write_rows writes csv.
void write_csv_line(std::ostream& out, const std::vector<std::string_view>& cells);
// A tsv cell as write_rows writes it: quoted when it holds a tab, a quote or
// a line break.
std::string tsv_cell(std::string_view cell);

// CSV for a spreadsheet: a UTF-8 byte-order mark (so that Chinese reads
// right), the list's column titles (名称, 大小, 磁力链接 and with
// `with_sources` 来源), and the cells as write_rows writes csv cells.
void write_spreadsheet_csv(std::ostream& out, const ResultTable& rows, bool with_sources);

}  // namespace korvane

#endif  // KORVANE_TORRENT_OUTPUT_FORMAT_H_
