// The dialog 客户端设置: the torrent clients that 发送到 and 下载 hand links
// to. A list of the clients by name; the selected one's kind, address, user,
// password (or aria2's token), qBittorrent's category, the save folder, or
// for a command its argument list; whether 下载 sends to it. 保存 writes the
// clients to the settings file (readable by its owner only: it holds the
// passwords) and hands them to the window; 测试 asks the client, on a thread
// of its own, whether it answers and takes the credentials. A password is
// shown only as dots, and no message holds it. Closing the dialog waits for a
// test in flight (it ends within the client's time-out). UI thread only.
#ifndef KORVANE_APP_SETTINGS_CLIENT_SETTINGS_DIALOG_H_
#define KORVANE_APP_SETTINGS_CLIENT_SETTINGS_DIALOG_H_

#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "text/status.h"
#include "user/client_settings.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace korvane {

// The menu item that opens the dialog.
inline const char* const kClientSettingsText = "客户端设置…";

// A command's argument list as one line, and back: arguments between spaces,
// one with spaces or quotes in double quotes (a quote in it tripled), as
// QProcess::splitCommand reads them.
QString command_line_text(const std::vector<std::string>& arguments);
std::vector<std::string> command_arguments(const QString& line);

class ClientSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // `settings_file` is where 保存 writes ("" keeps the clients for this run
  // only); `parent` is the dialog's parent widget.
  ClientSettingsDialog(std::vector<ClientSettings> clients, std::string default_client,
                       std::string settings_file, QWidget* parent = nullptr);
  // Joins a test in flight.
  ~ClientSettingsDialog() override;

  // The handlers of the buttons, public so that tests can drive them.
  void new_client();
  void save_client();
  void delete_client();
  void start_test();

  // Selects client `index` of the list and shows it in the form.
  void select_client(int index);
  bool test_running() const { return test_.joinable(); }
  const std::vector<ClientSettings>& clients() const { return clients_; }
  const std::string& default_client() const { return default_client_; }

  void done(int result) override;

 Q_SIGNALS:
  // The clients were saved: the window hands links to these from now on.
  void clients_changed(const std::vector<korvane::ClientSettings>& clients,
                       const std::string& default_client);
  // A test has ended and its verdict is on show.
  void test_finished();

 private:
  void build_controls();
  // The list of clients with 新建 and 删除 under it.
  QLayout* build_client_list();
  // The form of the selected client with 保存 and 测试 under it.
  QLayout* build_client_form();
  // Where the clients are saved, and 关闭.
  QLayout* build_file_row();
  void fill_list();
  void show_client(const ClientSettings& client);
  void show_kind_fields();
  // The client the form describes, or nullopt with the fault shown.
  std::optional<ClientSettings> form_client();
  // Writes clients_ and default_client_ to the settings file and tells the
  // window; false (with the fault shown) when the file refused them.
  bool store(const QString& done_text);
  void show_message(const QString& text, bool fault);
  void test_done(const Status& status, const QString& name);

  std::vector<ClientSettings> clients_;
  std::string default_client_;
  std::string settings_file_;
  int editing_ = -1;  // the client the form shows, -1 for a new one
  std::thread test_;

  QListWidget* list_ = nullptr;
  QFormLayout* form_ = nullptr;
  QLineEdit* name_box_ = nullptr;
  QComboBox* kind_box_ = nullptr;
  QLineEdit* address_box_ = nullptr;
  QLineEdit* user_box_ = nullptr;
  QLineEdit* password_box_ = nullptr;
  QLineEdit* category_box_ = nullptr;
  QLineEdit* save_path_box_ = nullptr;
  QLineEdit* command_box_ = nullptr;
  QLabel* command_note_ = nullptr;
  QCheckBox* default_box_ = nullptr;
  QPushButton* test_button_ = nullptr;
  QPushButton* delete_button_ = nullptr;
  QLabel* message_ = nullptr;
};

}  // namespace korvane

#endif  // KORVANE_APP_SETTINGS_CLIENT_SETTINGS_DIALOG_H_
