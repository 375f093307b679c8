#include "app/window/send_menu_controller.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "app/results/list_commands.h"
#include "app/settings/client_settings_dialog.h"

namespace korvane {

SendMenuController::SendMenuController(ListCommands& commands, QMenu* send_menu,
                                       std::string settings_file, QWidget* window)
    : QObject(window),
      commands_(commands),
      send_menu_(send_menu),
      settings_file_(std::move(settings_file)),
      window_(window) {}

void SendMenuController::set_clients(std::vector<ClientSettings> clients,
                                     std::string default_client) {
  commands_.set_clients(std::move(clients), std::move(default_client));
  fill_send_menu();
}

void SendMenuController::fill_send_menu() {
  send_menu_->clear();
  const ClientSettings* preferred = commands_.default_client();
  for (const ClientSettings& client : commands_.clients()) {
    QString text = QString::fromStdString(client.name);
    if (&client == preferred) text += QStringLiteral("（默认）");
    connect(send_menu_->addAction(text), &QAction::triggered, &commands_,
            [this, client] { commands_.send_to(client); });
  }
  if (commands_.clients().empty()) {
    send_menu_->addAction(QStringLiteral("（还没有设置客户端）"))->setEnabled(false);
  }
  send_menu_->addSeparator();
  connect(send_menu_->addAction(QString::fromUtf8(kClientSettingsText)), &QAction::triggered, this,
          &SendMenuController::open_client_settings);
}

ClientSettingsDialog* SendMenuController::open_client_settings() {
  if (!client_dialog_) {
    client_dialog_ = new ClientSettingsDialog(
        commands_.clients(),
        commands_.default_client() != nullptr ? commands_.default_client()->name : std::string(),
        settings_file_, window_);
    connect(client_dialog_, &ClientSettingsDialog::clients_changed, this,
            &SendMenuController::set_clients);
    client_dialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(client_dialog_, &QDialog::finished, this, [this] { client_dialog_ = nullptr; });
  }
  client_dialog_->show();
  client_dialog_->raise();
  client_dialog_->activateWindow();
  return client_dialog_;
}

void SendMenuController::close_client_settings() {
  if (client_dialog_) client_dialog_->close();
}

void SendMenuController::cancel_sends() { commands_.sender().cancel(); }

}  // namespace korvane

// The meta-object code beside the class, so that the static library links
// each class only where it is used.
#include "moc_send_menu_controller.cpp"
