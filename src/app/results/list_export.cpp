#include "app/results/list_export.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <sstream>

#include "app/base/notice_box.h"
#include "user/small_file.h"

namespace korvane {
namespace {

const char* extension_of(OutputFormat format) {
  return format == OutputFormat::kJson ? "json" : "csv";
}

}  // namespace

std::optional<OutputFormat> export_format_of(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QStringLiteral("csv")) return OutputFormat::kCsv;
  if (suffix == QStringLiteral("json")) return OutputFormat::kJson;
  return std::nullopt;
}

QString suggested_export_name(const QString& keyword, OutputFormat format) {
  QString name = keyword.trimmed();
  for (QChar& c : name) {
    if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
        c == u'>' || c == u'|' || c.category() == QChar::Other_Control) {
      c = u'_';
    }
  }
  for (QChar& c : name) {
    if (c != u'.') break;
    c = u'_';  // no hidden file, no "." or ".."
  }
  if (name.isEmpty()) name = QStringLiteral("结果");
  return name + u'.' + QString::fromLatin1(extension_of(format));
}

Status export_rows(const QString& path, const ResultTable& rows, OutputFormat format,
                   bool with_sources) {
  std::ostringstream text;
  if (format == OutputFormat::kCsv) {
    write_spreadsheet_csv(text, rows, with_sources);
  } else {
    write_rows(text, rows, format, 0, false, with_sources);
  }
  return write_file_atomically(QFile::encodeName(path).toStdString(), text.str());
}

ExportTargetChooser file_dialog_export_chooser() {
  return [](QWidget* parent, const QString& suggested_path) -> std::optional<ExportTarget> {
    const QString csv = QString::fromUtf8(kCsvFileFilter);
    const QString json = QString::fromUtf8(kJsonFileFilter);
    QFileDialog dialog(parent, QStringLiteral("导出列表"), suggested_path);
    dialog.setObjectName(QStringLiteral("对话框_导出列表"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("保存在："));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("保存类型："));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("保存"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    dialog.setNameFilters({csv, json});
    const bool starts_json = export_format_of(suggested_path) == OutputFormat::kJson;
    dialog.selectNameFilter(starts_json ? json : csv);
    dialog.setDefaultSuffix(
        QString::fromLatin1(extension_of(starts_json ? OutputFormat::kJson : OutputFormat::kCsv)));
    // The dialog itself gives a typed name the new filter's extension.
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog, [&dialog, json](const QString& filter) {
          dialog.setDefaultSuffix(QString::fromLatin1(
              extension_of(filter == json ? OutputFormat::kJson : OutputFormat::kCsv)));
        });
    // The question whether to replace a file is asked in Chinese, here.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      ExportTarget target;
      target.path = dialog.selectedFiles().front();
      target.format = export_format_of(target.path)
                          .value_or(dialog.selectedNameFilter() == json ? OutputFormat::kJson
                                                                        : OutputFormat::kCsv);
      if (!QFileInfo::exists(target.path) ||
          ask_yes_no(parent,
                     QStringLiteral("文件 %1 已经存在。\n\n要替换它吗？")
                         .arg(QDir::toNativeSeparators(target.path)),
                     QString::fromUtf8(kReplaceAnswer), QString::fromUtf8(kCancelExportAnswer))) {
        return target;
      }
      dialog.selectFile(target.path);  // asked again, with the name kept
    }
    return std::nullopt;
  };
}

}  // namespace korvane
