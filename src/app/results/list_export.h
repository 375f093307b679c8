// Exporting a result list: its rows written to a CSV file for a spreadsheet
// (write_spreadsheet_csv) or a JSON file in the command line's format
// (write_rows), and the dialog that asks where. UI thread only, except
// export_rows.
#ifndef KORVANE_APP_LIST_EXPORT_H_
#define KORVANE_APP_LIST_EXPORT_H_

#include <QString>
#include <functional>
#include <optional>

#include "text/status.h"
#include "torrent/output_format.h"
#include "torrent/result_row.h"

class QWidget;

namespace korvane {

// The file dialog's filters.
inline const char* const kCsvFileFilter = "CSV 文件 (*.csv)";
inline const char* const kJsonFileFilter = "JSON 文件 (*.json)";

// The format named by `path`'s extension (".csv" or ".json", any letter
// case), or nothing.
std::optional<OutputFormat> export_format_of(const QString& path);

// A file name for the rows of a search for `keyword`: the keyword, with the
// characters a file name cannot hold (and leading dots) turned into "_", and
// ".csv" or ".json" after it; "结果" stands for a blank keyword.
QString suggested_export_name(const QString& keyword, OutputFormat format);

// Writes `rows` to the file at `path` in `format` (CSV as
// write_spreadsheet_csv writes it, JSON as write_rows; with their sources for
// `with_sources`), first under a temporary name beside it, then
// renamed over it, so that a failure leaves an earlier file whole. A
// failure's message names the file and the reason. Thread-safe.
Status export_rows(const QString& path, const ResultTable& rows, OutputFormat format,
                   bool with_sources = false);

// Where an export goes.
struct ExportTarget {
  QString path;
  OutputFormat format = OutputFormat::kCsv;
};

// Asks where to export, starting at `suggested_path`; nothing when the user
// cancels. Replaceable for tests.
using ExportTargetChooser =
    std::function<std::optional<ExportTarget>(QWidget* parent, const QString& suggested_path)>;

// The answers when the file chosen exists already.
inline const char* const kReplaceAnswer = "替换";
inline const char* const kCancelExportAnswer = "取消";

// The save dialog 对话框_导出列表, offering CSV and JSON: a name without an
// extension gets that of the chosen filter; the format is the extension's,
// else the chosen filter's. A file that exists is replaced only when the
// user says so; otherwise the dialog asks again.
ExportTargetChooser file_dialog_export_chooser();

}  // namespace korvane

#endif  // KORVANE_APP_LIST_EXPORT_H_
