// The main window's torrent clients: the row menu's submenu 发送到 (菜单_发送到)
// and the dialog 客户端设置 that edits them. The clients themselves live in
// the list commands (ListCommands::set_clients), which send the links; this
// object fills the submenu from them, an item per client with the default
// marked, then 客户端设置…, and fills it anew whenever the clients change,
// from set_clients or from the dialog's 保存. At most one dialog is open; it
// deletes itself when closed. Closing the window cancels the sends in
// progress (cancel_sends). UI thread only.
#ifndef KORVANE_APP_SEND_MENU_CONTROLLER_H_
#define KORVANE_APP_SEND_MENU_CONTROLLER_H_

#include <QObject>
#include <QPointer>
#include <string>
#include <vector>

#include "user/client_settings.h"

class QMenu;
class QWidget;

namespace korvane {

class ClientSettingsDialog;
class ListCommands;

class SendMenuController : public QObject {
  Q_OBJECT

 public:
  // `send_menu` is the submenu 发送到, which this object fills; `commands`
  // sends the links and must outlive this object. The dialog saves to
  // `settings_file` ("" keeps the clients for this run only). `window`
  // parents this object and the dialog.
  SendMenuController(ListCommands& commands, QMenu* send_menu, std::string settings_file,
                     QWidget* window);

  // The clients 发送到 lists and the one 下载 sends to ("" for the system's
  // handler of magnet links), from now on.
  void set_clients(std::vector<ClientSettings> clients, std::string default_client);
  // Opens the dialog 客户端设置, or raises it when it is open already.
  ClientSettingsDialog* open_client_settings();
  // Closes the dialog, when it is open: it waits for a test in flight.
  void close_client_settings();
  // Ends the sends in progress at once (LinkSender::cancel), as closing the
  // window does.
  void cancel_sends();

 private:
  // The submenu 发送到: an item for each client, then 客户端设置….
  void fill_send_menu();

  ListCommands& commands_;
  QMenu* send_menu_;
  std::string settings_file_;
  QWidget* window_;
  QPointer<ClientSettingsDialog> client_dialog_;
};

}  // namespace korvane

#endif  // KORVANE_APP_SEND_MENU_CONTROLLER_H_
