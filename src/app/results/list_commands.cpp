/*
 * Carries out the result-list commands for the selected tab: every command first records the
 * selected tab, then reads the list's selected rows through the view and their cells through its
 * model. Links are checked with is_well_formed_magnet. They are then either opened one by one
 * through the replaceable opener, or packed into MagnetItems and handed to the owned LinkSender.
 * Its batch_done comes back to report_sent as a status note and, for refused links, a message box.
 * Copy commands write the clipboard; export asks the replaceable chooser for a target and writes
 * the rows with export_rows.
 */
#include "app/results/list_commands.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QStandardPaths>

#include "app/base/notice_box.h"
#include "app/results/search_tabs.h"
#include "torrent/magnet_link.h"

namespace korvane {

LinkOpener desktop_link_opener() {
  return [](const QUrl& link) { return QDesktopServices::openUrl(link); };
}

// sender_ is parented to this object, so Qt deletes it, and its destructor joins its threads,
// together with these commands.
ListCommands::ListCommands(SearchTabs& tabs, QMenu* menu, QWidget* message_parent, QObject* parent)
    : QObject(parent),
      tabs_(tabs),
      menu_(menu),
      message_parent_(message_parent),
      opener_(desktop_link_opener()),
      chooser_(file_dialog_export_chooser()),
      sender_(new LinkSender(this)) {
  connect(sender_, &LinkSender::batch_done, this, &ListCommands::report_sent);
}

void ListCommands::set_clients(std::vector<ClientSettings> clients, std::string default_client) {
  clients_ = std::move(clients);
  default_client_ = std::move(default_client);
}

const ClientSettings* ListCommands::default_client() const {
  return find_client(clients_, default_client_);
}

void ListCommands::on_context_menu(QPoint global_pos) {
  tabs_.record_selected_tab();
  const ResultListView* list = tabs_.selected_list();
  // No tab, or a list whose filter hides every row, gets no menu.
  if (list == nullptr || list->shown_row_count() == 0) return;
  menu_->popup(global_pos + QPoint(3, 3));
}

QString ListCommands::selected_row_text(int column) {
  tabs_.record_selected_tab();
  const ResultListView* list = tabs_.selected_list();
  if (list == nullptr) return QString();
  return QString::fromStdString(list->result_model()->cell(list->selected_row(), column));
}

QStringList ListCommands::selected_texts(int column) {
  tabs_.record_selected_tab();
  const ResultListView* list = tabs_.selected_list();
  QStringList texts;
  if (list == nullptr) return texts;
  for (const int row : list->selected_rows()) {
    texts.push_back(QString::fromStdString(list->result_model()->cell(row, column)));
  }
  return texts;
}

QStringList ListCommands::selected_links() {
  const QStringList links = selected_texts(ResultListModel::kMagnetColumn);
  const QStringList names = selected_texts(0);
  QStringList named;
  // Links and names come from the same selected rows in the same order, so index i pairs a link
  // with its own row's name; a malformed link is handed out unchanged.
  for (qsizetype i = 0; i < links.size(); ++i) {
    const std::string link = links[i].toStdString();
    named.push_back(is_well_formed_magnet(link)
                        ? QString::fromStdString(named_magnet_link(link, names[i].toStdString()))
                        : links[i]);
  }
  return named;
}

void ListCommands::download() {
  // A default client takes precedence: the links go to it and the open action is not used.
  if (const ClientSettings* client = default_client()) {
    send_to(*client);
    return;
  }
  const QStringList links = selected_links();
  if (links.isEmpty()) return;  // no row selected: nothing to hand over
  QStringList good;
  for (const QString& link : links) {
    if (is_well_formed_magnet(link.toStdString())) good.push_back(link);
  }
  const qsizetype bad = links.size() - good.size();
  // Only a single malformed row is refused outright; when several rows are all malformed, good
  // stays empty, nothing is opened and the count notice below reports them all.
  if (links.size() == 1 && bad == 1) {
    show_notice(message_parent_, QString::fromUtf8(kNoValidMagnetText));
    return;
  }
  // Each link starts the download program anew: many are handed over only
  // when the user says so.
  if (good.size() > kLinksWithoutAsking &&
      !ask_yes_no(message_parent_,
                  QStringLiteral("要把所选的 %1 条磁力链接都交给下载程序吗？").arg(good.size()),
                  QStringLiteral("下载"), QString::fromUtf8(kCancelAnswer))) {
    return;
  }
  for (const QString& link : good) {
    // The first link no program takes ends the loop: the links after it are not tried, and the
    // clipboard offer holds every good link, those already opened included; with two good links
    // and a refusing opener, one is tried and the question names two.
    if (opener_(QUrl(link, QUrl::StrictMode))) continue;
    // No program takes magnet links: the others would fare alike.
    const QString question = good.size() == 1
                                 ? QString::fromUtf8(kNoMagnetProgramText)
                                 : QString::fromUtf8(kNoMagnetProgramManyText).arg(good.size());
    if (ask_yes_no(message_parent_, question, QString::fromUtf8(kCopyLinkAnswer),
                   QString::fromUtf8(kCancelAnswer))) {
      QGuiApplication::clipboard()->setText(good.join(u'\n'));
    }
    // Returning here also skips the malformed-row count below.
    return;
  }
  // Reached only when every good link was taken; three rows with one malformed open two links,
  // then say 所选 3 行中有 1 行.
  if (bad > 0) {
    show_notice(message_parent_, QStringLiteral("所选 %1 行中有 %2 行没有有效的磁力链接，未下载")
                                     .arg(links.size())
                                     .arg(bad));
  }
}

void ListCommands::send_to(const ClientSettings& client) {
  const QStringList links = selected_texts(ResultListModel::kMagnetColumn);
  if (links.isEmpty()) return;  // no row selected: nothing to send
  const QStringList names = selected_texts(0);
  std::vector<MagnetItem> items;
  for (qsizetype i = 0; i < links.size(); ++i) {
    const std::string link = links[i].toStdString();
    // Malformed links stay out of the batch but are counted in the note: three selected rows with
    // one malformed send two items and add （1 行没有有效的磁力链接）.
    if (is_well_formed_magnet(link)) items.push_back(magnet_item(link, names[i].toStdString()));
  }
  const QString name = QString::fromStdString(client.name);
  if (items.empty()) {
    show_notice(message_parent_,
                links.size() == 1
                    ? QStringLiteral("所选行没有有效的磁力链接，无法发送到 %1").arg(name)
                    : QStringLiteral("所选 %1 行都没有有效的磁力链接，无法发送到 %2")
                          .arg(links.size())
                          .arg(name));
    return;
  }
  QString note = QStringLiteral("正在把 %1 条链接发送到 %2…").arg(items.size()).arg(name);
  if (const qsizetype bad = links.size() - static_cast<qsizetype>(items.size()); bad > 0) {
    note += QStringLiteral("（%1 行没有有效的磁力链接）").arg(bad);
  }
  Q_EMIT status_note(note);
  // The note goes out before the send; the batch's result arrives later through report_sent.
  sender_->send(client, std::move(items));
}

void ListCommands::report_sent(const SendOutcome& outcome) {
  // A cancelled batch reports how far it got, whatever its counts; the other cases differ by how
  // many were accepted (all, none or some), the last two also showing the clients' answers.
  if (outcome.cancelled) {
    Q_EMIT status_note(QStringLiteral("已取消发送到 %1：%2 条链接中 %3 条已被接受")
                           .arg(outcome.client)
                           .arg(outcome.total)
                           .arg(outcome.accepted));
    return;
  }
  if (outcome.accepted == outcome.total) {
    Q_EMIT status_note(
        QStringLiteral("%1 接受了全部 %2 条链接").arg(outcome.client).arg(outcome.total));
    return;
  }
  const QString why = outcome.failures.join(u'\n');
  if (outcome.accepted == 0) {
    Q_EMIT status_note(
        QStringLiteral("%1 没有接受发送的 %2 条链接").arg(outcome.client).arg(outcome.total));
    show_notice(message_parent_, QStringLiteral("无法发送到 %1：\n%2").arg(outcome.client, why));
    return;
  }
  Q_EMIT status_note(QStringLiteral("%1 接受了 %2 条链接，%3 条未被接受")
                         .arg(outcome.client)
                         .arg(outcome.accepted)
                         .arg(outcome.total - outcome.accepted));
  show_notice(message_parent_, QStringLiteral("发送到 %1 的 %2 条链接中有 %3 条未被接受：\n%4")
                                   .arg(outcome.client)
                                   .arg(outcome.total)
                                   .arg(outcome.total - outcome.accepted)
                                   .arg(why));
}

void ListCommands::copy_link() {
  // With no row selected, the clipboard is set to empty text.
  QGuiApplication::clipboard()->setText(selected_links().join(u'\n'));
}

void ListCommands::copy_row() {
  tabs_.record_selected_tab();
  const ResultListView* list = tabs_.selected_list();
  const std::vector<int> rows = list != nullptr ? list->selected_rows() : std::vector<int>();
  // Several rows copy as tab-separated lines of the model's text columns with the raw links, while
  // one row gets the labelled form below with a named link.
  if (rows.size() > 1) {
    // A line each, the cells between tabs, as a spreadsheet takes them.
    const ResultListModel& model = *list->result_model();
    QStringList lines;
    for (const int row : rows) {
      QStringList cells;
      for (int column = 0; column < model.text_column_count(); ++column) {
        cells.push_back(QString::fromStdString(model.cell(row, column)));
      }
      lines.push_back(cells.join(u'\t'));
    }
    QGuiApplication::clipboard()->setText(lines.join(u'\n'));
    return;
  }
  // One row, or none, takes this labelled form; without a selected row, each cell text is empty.
  const QString name = selected_row_text(0);
  const QString size = selected_row_text(1);
  const std::string row_link = selected_row_text(ResultListModel::kMagnetColumn).toStdString();
  const QString link = QString::fromStdString(
      is_well_formed_magnet(row_link) ? named_magnet_link(row_link, name.toStdString()) : row_link);
  QString text =
      name + QString::fromUtf8(kRowSizeJoin) + size + QString::fromUtf8(kRowLinkJoin) + link;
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
  // Several rows selected: those, as they are now; else the whole list.
  ResultTable selected;
  if (const std::vector<int> rows = list->selected_rows(); rows.size() > 1) {
    for (const int row : rows) selected.push_back(list->result_model()->row(row));
  }
  // The first export starts in the documents folder, or in the home folder when that is unknown or
  // missing.
  if (export_folder_.isEmpty()) {
    export_folder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (export_folder_.isEmpty() || !QDir(export_folder_).exists()) {
      export_folder_ = QDir::homePath();
    }
  }
  const QString suggested =
      QDir(export_folder_).filePath(suggested_export_name(list->keyword(), OutputFormat::kCsv));
  const std::optional<ExportTarget> target = chooser_(message_parent_, suggested);
  // An empty path counts as cancelled, and a list removed while the dialog was open, which the
  // QPointer turns null, ends the command too.
  if (!target || target->path.isEmpty() || list == nullptr) return;
  // The folder is remembered as soon as a file is chosen, before the write, so it is kept even
  // when the write fails.
  export_folder_ = QFileInfo(target->path).absolutePath();
  // The rows of this moment: the list may still grow while the file is chosen.
  const ResultTable rows = selected.empty() ? list->shown_rows() : selected;
  const Status written =
      export_rows(target->path, rows, target->format, list->result_model()->lists_sources());
  if (written) {
    // The note says whether the selection or the whole shown list went out, and its count is the
    // number of rows actually written.
    Q_EMIT status_note((selected.empty() ? QStringLiteral("已导出列表中的 %1 行到 %2")
                                         : QStringLiteral("已导出所选的 %1 行到 %2"))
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
