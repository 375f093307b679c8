// The commands on the rows of the selected tab's result list: the right-click
// menu "菜单" and its items "下载", "发送到", "复制链接", "复制整行" and
// "导出列表…". Each
// command finds its list through the selected tab, never through the list
// that raised the event, and acts on the rows the list shows: the rows
// selected, in the list's order, or for 导出列表… the selection when it holds
// several rows, else the whole list. UI thread only.
#ifndef KORVANE_APP_LIST_COMMANDS_H_
#define KORVANE_APP_LIST_COMMANDS_H_

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <string>
#include <vector>

#include "app/results/link_sender.h"
#include "app/results/list_export.h"
#include "user/client_settings.h"

class QMenu;
class QWidget;

namespace korvane {

class SearchTabs;

// Hands a link to the system's open action; false when nothing took it.
// Replaceable for tests.
using LinkOpener = std::function<bool(const QUrl& link)>;

// The opener over QDesktopServices::openUrl.
LinkOpener desktop_link_opener();

// The texts between the columns of a copied row.
inline const char* const kRowSizeJoin = "\r\n大小：";
inline const char* const kRowLinkJoin = "\r\n磁力链接：";
inline const char* const kRowSourcesJoin = "\r\n来源：";

// What the user is told when the selected row holds no link the system may open.
inline const char* const kNoValidMagnetText = "所选行没有有效的磁力链接，无法下载";
// What the user is asked when no program took a link, and the answers.
inline const char* const kNoMagnetProgramText =
    "系统中没有能打开磁力链接的程序（例如 BT 下载软件）。\n\n要把这条磁力链接复制到剪贴板吗？";
// The same for several links; %1 their number.
inline const char* const kNoMagnetProgramManyText =
    "系统中没有能打开磁力链接的程序（例如 BT 下载软件）。\n\n要把所选的 %1 "
    "条磁力链接复制到剪贴板吗？";
// Above this many links, 下载 asks before it hands them over.
inline constexpr qsizetype kLinksWithoutAsking = 10;
inline const char* const kCopyLinkAnswer = "复制链接";
inline const char* const kCancelAnswer = "取消";
// The menu item "导出列表…".
inline const char* const kExportListText = "导出列表…";

class ListCommands : public QObject {
  Q_OBJECT

 public:
  // `menu` is "菜单"; `message_parent` parents the message boxes.
  ListCommands(SearchTabs& tabs, QMenu* menu, QWidget* message_parent, QObject* parent = nullptr);

  void set_link_opener(LinkOpener opener) { opener_ = std::move(opener); }
  // The torrent clients of 发送到, and the name of the one 下载 sends to (""
  // for none: the system's handler).
  void set_clients(std::vector<ClientSettings> clients, std::string default_client);
  const std::vector<ClientSettings>& clients() const { return clients_; }
  // The default client, or null when none is set.
  const ClientSettings* default_client() const;
  void set_export_chooser(ExportTargetChooser chooser) { chooser_ = std::move(chooser); }

  // Right click at `global_pos`: pops up "菜单" 3 pixels right of and below it
  // when the selected tab's list shows rows; otherwise nothing.
  void on_context_menu(QPoint global_pos);
  // "下载": each selected row's well-formed magnet link goes to the open
  // action, after a question when there are more than kLinksWithoutAsking;
  // the rows without one are counted in a message (a single such row
  // refused with kNoValidMagnetText); with no row selected nothing happens.
  // When no program takes a link, the user is told so and may copy the links
  // instead. With a default client set, the links go to it instead (send_to).
  void download();
  // "发送到" a client: the selected rows' well-formed links go to `client` in
  // the background; status_note says how many it accepted, and a message
  // box what it answered to those it did not.
  void send_to(const ClientSettings& client);
  LinkSender& sender() { return *sender_; }
  // "复制链接" (and Ctrl+C in a list): the selected rows' links, a line each.
  void copy_link();
  // "复制整行": for one row name, "\r\n大小：", size, "\r\n磁力链接：", link,
  // and in a list of several engines "\r\n来源：" and the sources; for
  // several rows a line each, the cells joined by tabs.
  void copy_row();
  // "导出列表…": the rows selected when there are several, else the rows
  // shown, in their order, to a CSV or JSON file the user picks, with their sources in a list of
  // several engines; a success raises status_note saying which rows went to which file, a failure
  // is shown in a message box naming the file and the reason. Nothing without a search tab.
  void export_list();

  // The text of `column` in the selected row of the selected tab's list; ""
  // without a selected row.
  QString selected_row_text(int column);
  // The texts of `column` in the selected rows, top to bottom.
  QStringList selected_texts(int column);
  // The selected rows' magnet links as they are handed out (copied, opened):
  // a well-formed link without a display name gets the row's name.
  QStringList selected_links();

 Q_SIGNALS:
  // A line for the status bar about a command done: "已导出 12 行到 PATH".
  void status_note(const QString& text);

 private:
  SearchTabs& tabs_;
  QMenu* menu_;
  QWidget* message_parent_;
  void report_sent(const SendOutcome& outcome);

  LinkOpener opener_;
  ExportTargetChooser chooser_;
  std::vector<ClientSettings> clients_;
  std::string default_client_;
  LinkSender* sender_;
  QString export_folder_;  // where the last export went
};

}  // namespace korvane

#endif  // KORVANE_APP_LIST_COMMANDS_H_
