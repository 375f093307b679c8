/*
 * Carries out the commands of the result list's right-click menu: showing the menu, handing a
 * row's magnet link to the desktop or the clipboard, copying a row and exporting the shown rows to
 * a file. Each command first records the selected tab and then reads the row selected in its list,
 * so it acts on the tab in view. Links are opened through opener_ and export targets are chosen
 * through chooser_, function objects set to the desktop defaults here. export_folder_ carries the
 * folder of the last export to the next one.
 */
#include "app/list_commands.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QStandardPaths>

#include "app/notice_box.h"
#include "app/search_tabs.h"
#include "search/magnet_link.h"

namespace korvane {

// The opener's bool is openUrl's: false when no program took the link, which sends download on to
// its copy question.
LinkOpener desktop_link_opener() {
  return [](const QUrl& link) { return QDesktopServices::openUrl(link); };
}

ListCommands::ListCommands(SearchTabs& tabs, QMenu* menu, QWidget* message_parent, QObject* parent)
    : QObject(parent),
      tabs_(tabs),
      menu_(menu),
      message_parent_(message_parent),
      opener_(desktop_link_opener()),
      chooser_(file_dialog_export_chooser()) {}

void ListCommands::on_context_menu(QPoint global_pos) {
  tabs_.record_selected_tab();
  const ResultListView* list = tabs_.selected_list();
  // No menu opens over an empty tab or one whose filter hides every row.
  if (list == nullptr || list->shown_row_count() == 0) return;
  menu_->popup(global_pos + QPoint(3, 3));
}

QString ListCommands::selected_row_text(int column) {
  tabs_.record_selected_tab();
  const ResultListView* list = tabs_.selected_list();
  if (list == nullptr) return QString();
  return QString::fromStdString(list->result_model()->cell(list->selected_row(), column));
}

void ListCommands::download() {
  const QString link = selected_row_text(ResultListModel::kMagnetColumn);
  if (link.isEmpty()) return;  // no row selected: nothing to hand over
  if (!is_well_formed_magnet(link.toStdString())) {
    show_notice(message_parent_, QString::fromUtf8(kNoValidMagnetText));
    return;
  }
  // A link the desktop opens ends the command here; otherwise the user may copy it instead.
  if (opener_(QUrl(link, QUrl::StrictMode))) return;
  if (ask_yes_no(message_parent_, QString::fromUtf8(kNoMagnetProgramText),
                 QString::fromUtf8(kCopyLinkAnswer), QString::fromUtf8(kCancelAnswer))) {
    QGuiApplication::clipboard()->setText(link);
  }
}

void ListCommands::copy_link() {
  QGuiApplication::clipboard()->setText(selected_row_text(ResultListModel::kMagnetColumn));
}

void ListCommands::copy_row() {
  const QString name = selected_row_text(0);
  const QString size = selected_row_text(1);
  const QString link = selected_row_text(ResultListModel::kMagnetColumn);
  QString text =
      name + QString::fromUtf8(kRowSizeJoin) + size + QString::fromUtf8(kRowLinkJoin) + link;
  const ResultListView* list = tabs_.selected_list();
  // The sources cell is added only for lists that have a sources column.
  if (list != nullptr && list->result_model()->lists_sources()) {
    text += QString::fromUtf8(kRowSourcesJoin) + selected_row_text(ResultListModel::kSourcesColumn);
  }
  QGuiApplication::clipboard()->setText(text);
}

void ListCommands::export_list() {
  tabs_.record_selected_tab();
  // The dialog runs an event loop: a search may end and take its tab meanwhile.
  const QPointer<ResultListView> list = tabs_.selected_list();
  if (list == nullptr) return;
  // The first export starts in Documents, or in the home folder when there is none; later ones
  // start in the folder of the last file chosen.
  if (export_folder_.isEmpty()) {
    export_folder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (export_folder_.isEmpty() || !QDir(export_folder_).exists()) {
      export_folder_ = QDir::homePath();
    }
  }
  const QString suggested =
      QDir(export_folder_).filePath(suggested_export_name(list->keyword(), OutputFormat::kCsv));
  const std::optional<ExportTarget> target = chooser_(message_parent_, suggested);
  if (!target || target->path.isEmpty() || list == nullptr) return;
  export_folder_ = QFileInfo(target->path).absolutePath();
  // The rows of this moment: the list may still grow while the file is chosen.
  const ResultTable rows = list->shown_rows();
  // The file gets the format the user chose, which may differ from the CSV name suggested.
  const Status written =
      export_rows(target->path, rows, target->format, list->result_model()->lists_sources());
  if (written) {
    Q_EMIT status_note(QStringLiteral("已导出 %1 行到 %2")
                           .arg(rows.size())
                           .arg(QDir::toNativeSeparators(target->path)));
  } else {
    show_notice(
        message_parent_,
        QStringLiteral("无法导出列表到文件 %1\n\n%2")
            .arg(QDir::toNativeSeparators(target->path), QString::fromStdString(written.message())),
        QString::fromUtf8(kNoticeCaption), QMessageBox::Warning);
  }
}

}  // namespace korvane

// The meta-object code beside the class, so that the static library links
// each class only where it is used.
#include "moc_list_commands.cpp"
