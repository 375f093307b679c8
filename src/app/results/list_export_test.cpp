// Exporting a list: CSV for a spreadsheet (a byte-order mark, the list's
// column titles, no cell a formula) and JSON files read back row for row,
// the file replaced whole, a failure's message, the names offered, and the
// save dialog's name and format.
#include "app/results/list_export.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/testing/test_support.h"

namespace korvane {
namespace {

std::string read_all(const QString& path) {
  std::ifstream file(QFile::encodeName(path).toStdString(), std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// RFC 4180 records: fields split at commas, quoted fields may hold commas,
// doubled quotes and line breaks; every record ends with "\n".
std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field.push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
    } else if (c == '\n') {
      record.push_back(std::move(field));
      field.clear();
      records.push_back(std::move(record));
      record.clear();
    } else {
      field.push_back(c);
    }
  }
  EXPECT_TRUE(field.empty() && record.empty()) << "the text does not end with a record";
  return records;
}

// Rows whose texts need quoting and escaping in both formats.
ResultTable awkward_rows() {
  return {
      {"Ubuntu 22.04, 桌面版", "3.5 GB", "magnet:?xt=urn:btih:" + std::string(40, 'a')},
      {"名为 \"引号\" 的资源", "700 MB", "magnet:?xt=urn:btih:" + std::string(40, 'b')},
      {"两行\r\n名称\t制表", "", "magnet:?xt=urn:btih:" + std::string(40, 'c')},
      {"", "1,234 KB", "not a link"},
      {"反斜杠 \\ 与 /", "12 KB", "magnet:?xt=urn:btih:" + std::string(40, 'd')},
      {"=1+1", "-5 MB", "@SUM(A1)"},
  };
}

// A CSV cell as a spreadsheet must show it: text it would take for a formula
// starts with "'".
std::string as_csv_cell(const std::string& text) {
  return !text.empty() && std::string_view("=+-@").find(text[0]) != std::string_view::npos
             ? "'" + text
             : text;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

class ListExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::test_app();
    ASSERT_TRUE(dir_.isValid());
  }
  QString path(const QString& name) const { return dir_.filePath(name); }

  QTemporaryDir dir_;
};

TEST_F(ListExportTest, JsonReadsBackRowForRow) {
  const ResultTable rows = awkward_rows();
  const QString file = path("电影.json");
  ASSERT_TRUE(export_rows(file, rows, OutputFormat::kJson));
  const nlohmann::json json = nlohmann::json::parse(read_all(file));
  ASSERT_TRUE(json.is_array());
  ASSERT_EQ(json.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(json[i].at("name").get<std::string>(), rows[i].name) << i;
    EXPECT_EQ(json[i].at("size").get<std::string>(), rows[i].size) << i;
    EXPECT_EQ(json[i].at("magnet").get<std::string>(), rows[i].magnet) << i;
  }
}

// For a spreadsheet: UTF-8 with a byte-order mark, the list's column titles,
// every row read back, and no cell run as a formula.
TEST_F(ListExportTest, CsvIsForASpreadsheetAndReadsBackRowForRow) {
  ResultTable rows = awkward_rows();
  for (const bool with_sources : {false, true}) {
    if (with_sources) {
      for (ResultRow& row : rows) row.sources = {"引擎1", "引擎3"};
    }
    const QString file = path("电影.csv");
    ASSERT_TRUE(export_rows(file, rows, OutputFormat::kCsv, with_sources));
    const std::string text = read_all(file);
    ASSERT_TRUE(text.starts_with(kByteOrderMark)) << text.substr(0, 20);
    const std::vector<std::vector<std::string>> records =
        parse_csv(text.substr(kByteOrderMark.size()));
    ASSERT_EQ(records.size(), rows.size() + 1);
    std::vector<std::string> titles = {"名称", "大小", "磁力链接"};
    if (with_sources) titles.push_back("来源");
    EXPECT_EQ(records[0], titles);
    for (size_t i = 0; i < rows.size(); ++i) {
      std::vector<std::string> cells = {as_csv_cell(rows[i].name), as_csv_cell(rows[i].size),
                                        as_csv_cell(rows[i].magnet)};
      if (with_sources) cells.push_back("引擎1、引擎3");
      EXPECT_EQ(records[i + 1], cells) << i;
    }
    EXPECT_EQ(records.back()[0], "'=1+1");
  }
}

TEST_F(ListExportTest, AnExportReplacesAnEarlierFileAndLeavesNothingElse) {
  const QString file = path("list.csv");
  ASSERT_TRUE(export_rows(file, awkward_rows(), OutputFormat::kCsv));
  ASSERT_TRUE(export_rows(file, {{"only", "1 MB", "m"}}, OutputFormat::kCsv));
  EXPECT_EQ(read_all(file), "\xEF\xBB\xBF名称,大小,磁力链接\nonly,1 MB,m\n");
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList({"list.csv"}));
  ASSERT_TRUE(export_rows(file, {}, OutputFormat::kJson));
  EXPECT_EQ(nlohmann::json::parse(read_all(file)), nlohmann::json::array());
}

TEST_F(ListExportTest, AFailureNamesTheFileAndTheReason) {
  std::ofstream(QFile::encodeName(path("plain")).toStdString()) << "x";
  const QString file = path("plain/结果.csv");  // a folder that is a file
  const Status written = export_rows(file, awkward_rows(), OutputFormat::kCsv);
  ASSERT_FALSE(written);
  const QString message = QString::fromStdString(written.message());
  EXPECT_TRUE(message.contains("plain")) << message.toStdString();
  EXPECT_TRUE(message.contains("（")) << message.toStdString();  // the reason in brackets
}

TEST(ListExportNames, TheFormatIsTheExtensions) {
  const std::pair<const char*, std::optional<OutputFormat>> cases[] = {
      {"/a/b.csv", OutputFormat::kCsv}, {"b.CSV", OutputFormat::kCsv},
      {"b.json", OutputFormat::kJson},  {"/x.y/b.Json", OutputFormat::kJson},
      {"b.txt", std::nullopt},          {"/a/csv", std::nullopt},
      {"b.json.txt", std::nullopt},     {"/a.csv/b", std::nullopt},
  };
  for (const auto& [path, format] : cases) EXPECT_EQ(export_format_of(path), format) << path;
}

TEST(ListExportNames, TheOfferedNameIsTheKeywordMadeSafe) {
  const std::tuple<const char*, OutputFormat, const char*> cases[] = {
      {"电影", OutputFormat::kCsv, "电影.csv"},
      {"  ubuntu 22.04 ", OutputFormat::kJson, "ubuntu 22.04.json"},
      {"a/b\\c:d*e?f\"g<h>i|j", OutputFormat::kCsv, "a_b_c_d_e_f_g_h_i_j.csv"},
      {"..", OutputFormat::kCsv, "__.csv"},
      {".hidden", OutputFormat::kCsv, "_hidden.csv"},
      {"", OutputFormat::kCsv, "结果.csv"},
      {"   ", OutputFormat::kJson, "结果.json"},
      {"tab\there", OutputFormat::kCsv, "tab_here.csv"},
  };
  for (const auto& [keyword, format, name] : cases) {
    EXPECT_EQ(suggested_export_name(keyword, format), QString::fromUtf8(name)) << keyword;
  }
}

// The save dialog as the user meets it: the offered name, then a filter
// picked or a name typed. `act` runs once the dialog is up.
class ExportDialogTest : public ListExportTest {
 protected:
  // `act` must close the dialog; it runs again when the dialog comes back.
  std::optional<ExportTarget> choose(const QString& suggested,
                                     const std::function<void(QFileDialog*)>& act) {
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      EXPECT_EQ(dialog->objectName(), "对话框_导出列表");
      EXPECT_EQ(dialog->windowTitle(), "导出列表");
      act(dialog);
    });
    timer.start();
    return file_dialog_export_chooser()(nullptr, suggested);
  }

  static QLineEdit* name_box(QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  }
  // What the save button does: the dialog's own accept, which reads the name typed.
  static void press_save(QFileDialog* dialog) { static_cast<QDialog*>(dialog)->accept(); }
  static void pick_filter(QFileDialog* dialog, const char* filter) {
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    const int index = types->findText(QString::fromUtf8(filter));
    ASSERT_GE(index, 0);
    // What a choice in the box raises.
    types->setCurrentIndex(index);
    Q_EMIT types->activated(index);
    Q_EMIT types->textActivated(types->itemText(index));
  }
};

TEST_F(ExportDialogTest, OffersTheKeywordsNameAsCsv) {
  const auto target = choose(path("电影.csv"), [](QFileDialog* dialog) {
    EXPECT_EQ(dialog->selectedNameFilter(), QString::fromUtf8(kCsvFileFilter));
    ASSERT_NE(name_box(dialog), nullptr);
    EXPECT_EQ(name_box(dialog)->text(), "电影.csv");
    press_save(dialog);
  });
  ASSERT_TRUE(target);
  EXPECT_EQ(target->path, path("电影.csv"));
  EXPECT_EQ(target->format, OutputFormat::kCsv);
}

TEST_F(ExportDialogTest, PickingJsonRenamesTheOfferedFile) {
  const auto target = choose(path("电影.csv"), [](QFileDialog* dialog) {
    pick_filter(dialog, kJsonFileFilter);
    ASSERT_NE(name_box(dialog), nullptr);
    EXPECT_EQ(name_box(dialog)->text(), "电影.json");
    press_save(dialog);
  });
  ASSERT_TRUE(target);
  EXPECT_EQ(target->path, path("电影.json"));
  EXPECT_EQ(target->format, OutputFormat::kJson);
}

TEST_F(ExportDialogTest, ANameWithoutExtensionTakesTheFiltersAndCancelGivesNothing) {
  struct Case {
    const char* filter;
    const char* typed;
    const char* file;
    OutputFormat format;
  };
  const Case cases[] = {
      {kJsonFileFilter, "清单", "清单.json", OutputFormat::kJson},
      {kCsvFileFilter, "清单", "清单.csv", OutputFormat::kCsv},
      {kCsvFileFilter, "清单.txt", "清单.txt", OutputFormat::kCsv},
      {kJsonFileFilter, "清单.txt", "清单.txt", OutputFormat::kJson},
  };
  for (const Case& c : cases) {
    const auto target = choose(path("电影.csv"), [&](QFileDialog* dialog) {
      pick_filter(dialog, c.filter);
      QLineEdit* box = name_box(dialog);
      ASSERT_NE(box, nullptr);
      box->setText(QString::fromUtf8(c.typed));
      press_save(dialog);
    });
    ASSERT_TRUE(target) << c.typed;
    EXPECT_EQ(target->path, path(c.file)) << c.typed;
    EXPECT_EQ(target->format, c.format) << c.typed;
  }
  EXPECT_FALSE(choose(path("电影.csv"), [](QFileDialog* dialog) { dialog->reject(); }));
}

TEST_F(ExportDialogTest, AFileThatExistsIsReplacedOnlyWhenTheUserSaysSo) {
  const QString existing = path("电影.csv");
  std::ofstream(QFile::encodeName(existing).toStdString()) << "earlier";
  struct Case {
    const char* answer;
    bool chosen;
  };
  for (const Case c : {Case{"替换", true}, Case{"取消", false}}) {
    testing::MessageBoxCatcher boxes(QString::fromUtf8(c.answer));
    int shown = 0;
    const auto target = choose(existing, [&](QFileDialog* dialog) {
      if (++shown == 1) {
        press_save(dialog);
        return;
      }
      EXPECT_EQ(name_box(dialog)->text(), "电影.csv");
      dialog->reject();
    });
    ASSERT_EQ(boxes.texts.size(), 1) << c.answer;
    EXPECT_TRUE(boxes.texts[0].contains(existing)) << boxes.texts[0].toStdString();
    EXPECT_EQ(boxes.buttons[0], QStringList({"替换", "取消"}));
    if (c.chosen) {
      ASSERT_TRUE(target);
      EXPECT_EQ(target->path, existing);
      EXPECT_EQ(shown, 1);
    } else {
      EXPECT_FALSE(target);
      EXPECT_EQ(shown, 2);  // the dialog came back, on the same name
    }
  }
}

}  // namespace
}  // namespace korvane
