#include "torrent/output_format.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "text/printable.h"

namespace korvane {
namespace {

const std::string kLink = std::string(kMagnetPrefix) + std::string(40, 'a');

std::string written(const ResultTable& rows, OutputFormat format, int columns = 0,
                    bool terminal = false) {
  std::ostringstream out;
  write_rows(out, rows, format, columns, terminal);
  return out.str();
}

TEST(WriteRows, JsonAndJsonlCarryTheThreeKeys) {
  ResultTable rows = {{"名 \"1\"", "1 GB", kLink}, {"b\x01", "", kLink}};
  nlohmann::json array = nlohmann::json::parse(written(rows, OutputFormat::kJson));
  ASSERT_EQ(array.size(), 2u);
  EXPECT_EQ(array[0]["name"], "名 \"1\"");
  EXPECT_EQ(array[0]["size"], "1 GB");
  EXPECT_EQ(array[1]["name"], "b\x01");  // escaped by JSON, not lost
  EXPECT_EQ(array[1]["magnet"], kLink);
  // Keys in the order of the columns.
  EXPECT_LT(written(rows, OutputFormat::kJsonl).find("\"name\""),
            written(rows, OutputFormat::kJsonl).find("\"size\""));

  std::istringstream lines(written(rows, OutputFormat::kJsonl));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    EXPECT_EQ(nlohmann::json::parse(line)["magnet"], kLink);
    ++count;
  }
  EXPECT_EQ(count, 2);
}

TEST(WriteRows, TsvAndCsvQuoteWhatNeedsQuoting) {
  ResultTable rows = {{"a,b", "1\tGB", kLink}, {"say \"hi\"", "2 GB", kLink}};
  EXPECT_EQ(written(rows, OutputFormat::kCsv), "name,size,magnet\n\"a,b\",1\tGB," + kLink +
                                                   "\n\"say \"\"hi\"\"\",2 GB," + kLink + "\n");
  EXPECT_EQ(written(rows, OutputFormat::kTsv), "name\tsize\tmagnet\na,b\t\"1\tGB\"\t" + kLink +
                                                   "\n\"say \"\"hi\"\"\"\t2 GB\t" + kLink + "\n");
}

// A site's text must never reach a spreadsheet as a formula.
TEST(WriteRows, CsvCellsThatASpreadsheetWouldRunStartWithAQuote) {
  struct {
    const char* name;
    const char* written;
  } cases[] = {{"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
               {"+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0"},
               {"-2+3", "'-2+3"},
               {"@SUM(A1)", "'@SUM(A1)"},
               {"\t=1", "'\t=1"},
               {"\r=1", "\"'\r=1\""},
               {"电影 =1", "电影 =1"},
               {"", ""}};
  for (const auto& c : cases) {
    ResultTable rows = {{c.name, "1 GB", kLink}};
    rows[0].sources = {"=引擎"};
    EXPECT_EQ(written({{c.name, "1 GB", kLink}}, OutputFormat::kCsv),
              "name,size,magnet\n" + std::string(c.written) + ",1 GB," + kLink + "\n")
        << c.name;
    std::ostringstream sheet;
    write_spreadsheet_csv(sheet, rows, /*with_sources=*/true);
    EXPECT_EQ(sheet.str(), "\xEF\xBB\xBF名称,大小,磁力链接,来源\n" + std::string(c.written) +
                               ",1 GB," + kLink + ",'=引擎\n")
        << c.name;
  }
  // Scripts read tsv as it is.
  EXPECT_EQ(written({{"=1", "-", kLink}}, OutputFormat::kTsv),
            "name\tsize\tmagnet\n=1\t-\t" + kLink + "\n");
}

TEST(AlignedColumns, PadsEachColumnToItsWidestCellByDisplayWidth) {
  EXPECT_EQ(aligned_columns("引擎\t结论\t页\n引擎1\t可用\t14/14\n引擎22\t无法连接（超时）\t0/0\n"),
            "引擎    结论              页\n"
            "引擎1   可用              14/14\n"
            "引擎22  无法连接（超时）  0/0\n");
  EXPECT_EQ(aligned_columns(""), "");
  EXPECT_EQ(aligned_columns("a\n"), "a\n");
}

TEST(WriteRows, TerminalOutputNeverCarriesControlCharacters) {
  ResultTable rows = {{"evil\x1b]0;title\x07", "1 GB", kLink}};
  for (OutputFormat format : {OutputFormat::kTable, OutputFormat::kTsv, OutputFormat::kCsv}) {
    EXPECT_EQ(written(rows, format, 200, true).find('\x1b'), std::string::npos);
  }
  EXPECT_EQ(written(rows, OutputFormat::kMagnet), kLink + "\n");
}

TEST(WriteRows, MagnetFormatWritesOnlyWellFormedLinks) {
  const std::string smuggled = kLink + "&tr=http://example.org/announce\nrm -rf";
  const std::string trackers = kLink + "&tr=http://example.org/announce";
  const ResultTable rows = {{"a", "1 GB", kLink}, {"b", "2 GB", smuggled},
                            {"c", "3 GB", ""},    {"d", "4 GB", kLink + "\r\n"},
                            {"e", "5 GB", kLink}, {"f", "6 GB", trackers}};
  for (bool terminal : {false, true}) {
    EXPECT_EQ(written(rows, OutputFormat::kMagnet, 0, terminal),
              kLink + "\n" + kLink + "\n" + trackers + "\n");
  }
  // The other formats keep every row as found.
  EXPECT_NE(written(rows, OutputFormat::kCsv).find(smuggled), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(written(rows, OutputFormat::kJson)).size(), rows.size());
}

TEST(WriteRows, TableFitsTheTerminal) {
  ResultTable rows = {{"电影电影电影电影电影电影电影电影电影电影电影电影", "700 MB", kLink},
                      {"short", "1.5 GB", kLink}};
  std::istringstream table(written(rows, OutputFormat::kTable, 100, true));
  std::string line;
  std::getline(table, line);
  EXPECT_EQ(line.rfind("#  名称", 0), 0u);
  while (std::getline(table, line)) {
    if (line.find("magnet:") == std::string::npos) continue;
    EXPECT_LE(display_width(line), 100) << line;
  }
  EXPECT_NE(written(rows, OutputFormat::kTable, 100, true).find("…"), std::string::npos);
  EXPECT_NE(written(rows, OutputFormat::kTable, 0, false).find(rows[0].name), std::string::npos);
}

// The numbers --pick takes, right-aligned.
TEST(WriteRows, TableNumbersItsRowsFromOne) {
  const ResultTable rows(10, ResultRow{"电影", "1 GB", kLink});
  std::istringstream table(written(rows, OutputFormat::kTable, 0, false));
  std::vector<std::string> lines;
  for (std::string line; std::getline(table, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0].rfind(" #  名称", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind(" 1  电影", 0), 0u) << lines[1];
  EXPECT_EQ(lines[10].rfind("10  电影", 0), 0u) << lines[10];
}

TEST(WriteRows, ExtraColumnsReachEveryFormatButMagnet) {
  const ResultTable rows = {{"电影", "1 GB", kLink}, {"=x", "2 GB", kLink}};
  ExtraColumns extra;
  extra.table_titles = {"做种", "检查"};
  extra.titles = {"seeders", "check"};
  extra.cells = [](size_t row) -> std::vector<std::string> {
    if (row == 0) return {"12", "有人做种\x1b[2J"};
    return {"", "-1,\"a\""};
  };
  extra.add_json = [](size_t row, nlohmann::ordered_json& object) { object["seeders"] = row; };
  const auto with = [&](OutputFormat format, bool terminal = false) {
    std::ostringstream out;
    write_rows(out, rows, format, 0, terminal, false, &extra);
    return out.str();
  };
  const std::string table = with(OutputFormat::kTable);
  // Between the size and the link, padded to the widest cell, made printable.
  EXPECT_NE(table.find("#  名称  大小  做种  检查          磁力链接\n"), std::string::npos)
      << table;
  EXPECT_NE(table.find("1  电影  1 GB  12    有人做种\xEF\xBF\xBD[2J  " + kLink), std::string::npos)
      << table;
  EXPECT_EQ(with(OutputFormat::kTsv), "name\tsize\tmagnet\tseeders\tcheck\n电影\t1 GB\t" + kLink +
                                          "\t12\t有人做种\x1b[2J\n=x\t2 GB\t" + kLink +
                                          "\t\t\"-1,\"\"a\"\"\"\n");
  // Spreadsheet-safe and quoted as every csv cell.
  EXPECT_EQ(with(OutputFormat::kCsv), "name,size,magnet,seeders,check\n电影,1 GB," + kLink +
                                          ",12,有人做种\x1b[2J\n'=x,2 GB," + kLink +
                                          ",,\"'-1,\"\"a\"\"\"\n");
  const auto json = nlohmann::json::parse(with(OutputFormat::kJson));
  EXPECT_EQ(json[1]["seeders"], 1);
  EXPECT_EQ(json[1]["name"], "=x");
  EXPECT_EQ(
      nlohmann::json::parse(
          with(OutputFormat::kJsonl).substr(0, with(OutputFormat::kJsonl).find('\n')))["seeders"],
      0);
  EXPECT_EQ(with(OutputFormat::kMagnet), kLink + "\n" + kLink + "\n");
}

TEST(OutputFormatNames, KnownAndUnknown) {
  EXPECT_EQ(parse_output_format("jsonl"), OutputFormat::kJsonl);
  EXPECT_EQ(parse_output_format("magnet"), OutputFormat::kMagnet);
  EXPECT_FALSE(parse_output_format("xml"));
  EXPECT_FALSE(parse_output_format("JSON"));
}

// The health object of --health carries the pages cut by a match limit and
// a failed search with its reason.

}  // namespace
}  // namespace korvane
