#include "app/settings/client_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/settings/settings_widgets.h"
#include "send/magnet_sender.h"
#include "user/user_settings.h"

namespace korvane {
namespace {

struct KindEntry {
  ClientKind kind;
  const char* text;
};
constexpr KindEntry kKinds[] = {{ClientKind::kTransmission, "Transmission"},
                                {ClientKind::kQbittorrent, "qBittorrent"},
                                {ClientKind::kAria2, "aria2"},
                                {ClientKind::kCommand, "命令"}};

// The placeholder of the address box: the client's usual port.
QString address_hint(ClientKind kind) {
  switch (kind) {
    case ClientKind::kTransmission:
      return QStringLiteral("主机:端口，如 192.168.1.2:9091");
    case ClientKind::kQbittorrent:
      return QStringLiteral("主机:端口，如 127.0.0.1:8080，或 http(s):// 开头的地址");
    case ClientKind::kAria2:
      return QStringLiteral("主机:端口，如 127.0.0.1:6800");
    case ClientKind::kCommand:
      break;
  }
  return QString();
}

}  // namespace

QString command_line_text(const std::vector<std::string>& arguments) {
  QStringList words;
  for (const std::string& argument : arguments) {
    QString word = qs(argument);
    if (word.isEmpty() || word.contains(u' ') || word.contains(u'\t') || word.contains(u'"')) {
      word = u'"' + word.replace(QStringLiteral("\""), QStringLiteral("\"\"\"")) + u'"';
    }
    words.push_back(word);
  }
  return words.join(u' ');
}

std::vector<std::string> command_arguments(const QString& line) {
  std::vector<std::string> arguments;
  for (const QString& word : QProcess::splitCommand(line)) arguments.push_back(word.toStdString());
  return arguments;
}

ClientSettingsDialog::ClientSettingsDialog(std::vector<ClientSettings> clients,
                                           std::string default_client, std::string settings_file,
                                           QWidget* parent)
    : QDialog(parent),
      clients_(std::move(clients)),
      default_client_(std::move(default_client)),
      settings_file_(std::move(settings_file)) {
  setObjectName(QStringLiteral("对话框_客户端设置"));
  setWindowTitle(QStringLiteral("客户端设置"));
  build_controls();
  fill_list();
  if (clients_.empty()) {
    new_client();
  } else {
    select_client(0);
  }
}

ClientSettingsDialog::~ClientSettingsDialog() {
  if (test_.joinable()) test_.join();
}

void ClientSettingsDialog::build_controls() {
  auto* top = new QHBoxLayout;
  top->addLayout(build_client_list());
  top->addLayout(build_client_form(), 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  message_ = make_label("标签_客户端消息", this);
  message_->setWordWrap(true);
  layout->addWidget(message_);
  layout->addLayout(build_file_row());
  resize(620, 420);
}

QLayout* ClientSettingsDialog::build_client_list() {
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("客户端："), this));
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("列表_客户端"));
  list_->setMaximumWidth(180);
  left->addWidget(list_);
  auto* list_buttons = new QHBoxLayout;
  auto* new_button = make_button(QStringLiteral("新建"), "按钮_新建客户端", this);
  delete_button_ = make_button(QStringLiteral("删除"), "按钮_删除客户端", this);
  list_buttons->addWidget(new_button);
  list_buttons->addWidget(delete_button_);
  left->addLayout(list_buttons);

  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && row != editing_) select_client(row);
  });
  connect(new_button, &QPushButton::clicked, this, &ClientSettingsDialog::new_client);
  connect(delete_button_, &QPushButton::clicked, this, &ClientSettingsDialog::delete_client);
  return left;
}

QLayout* ClientSettingsDialog::build_client_form() {
  auto* right = new QVBoxLayout;
  form_ = new QFormLayout;
  name_box_ = make_box("编辑框_客户端名称", QStringLiteral("如 nas"), this);
  kind_box_ = new QComboBox(this);
  kind_box_->setObjectName(QStringLiteral("组合框_客户端类型"));
  for (const KindEntry& entry : kKinds) {
    kind_box_->addItem(QString::fromUtf8(entry.text), static_cast<int>(entry.kind));
  }
  address_box_ = make_box("编辑框_客户端地址", QString(), this);
  user_box_ = make_box("编辑框_用户名", QString(), this);
  password_box_ = make_box("编辑框_密码", QString(), this);
  password_box_->setEchoMode(QLineEdit::Password);
  category_box_ = make_box("编辑框_分类", QStringLiteral("可不填"), this);
  save_path_box_ =
      make_box("编辑框_保存位置", QStringLiteral("可不填：客户端自己的下载文件夹"), this);
  command_box_ = make_box(
      "编辑框_命令", QStringLiteral("如 /usr/local/bin/add-torrent {magnet} \"{name}\""), this);
  default_box_ = new QCheckBox(QStringLiteral("“下载”时把链接发送到这个客户端"), this);
  default_box_->setObjectName(QStringLiteral("复选框_默认客户端"));
  form_->addRow(QStringLiteral("名称："), name_box_);
  form_->addRow(QStringLiteral("类型："), kind_box_);
  form_->addRow(QStringLiteral("地址："), address_box_);
  form_->addRow(QStringLiteral("用户名："), user_box_);
  form_->addRow(QStringLiteral("密码："), password_box_);
  form_->addRow(QStringLiteral("分类："), category_box_);
  form_->addRow(QStringLiteral("保存位置："), save_path_box_);
  form_->addRow(QStringLiteral("命令："), command_box_);
  form_->addRow(QString(), default_box_);
  right->addLayout(form_);
  command_note_ = new QLabel(
      QStringLiteral("命令不经过 shell 运行；{magnet}、{name}、{hash} 换成链接、名称和哈希。"),
      this);
  command_note_->setObjectName(QStringLiteral("标签_命令说明"));
  command_note_->setWordWrap(true);
  right->addWidget(command_note_);
  auto* form_buttons = new QHBoxLayout;
  auto* save_button = make_button(QStringLiteral("保存"), "按钮_保存客户端", this);
  test_button_ = make_button(QStringLiteral("测试"), "按钮_测试客户端", this);
  form_buttons->addWidget(save_button);
  form_buttons->addWidget(test_button_);
  form_buttons->addStretch();
  right->addLayout(form_buttons);
  right->addStretch();

  connect(kind_box_, &QComboBox::currentIndexChanged, this,
          &ClientSettingsDialog::show_kind_fields);
  connect(save_button, &QPushButton::clicked, this, &ClientSettingsDialog::save_client);
  connect(test_button_, &QPushButton::clicked, this, &ClientSettingsDialog::start_test);
  return right;
}

QLayout* ClientSettingsDialog::build_file_row() {
  auto* bottom = new QHBoxLayout;
  QLabel* file_label = make_label("标签_设置文件", this);
  file_label->setText(
      settings_file_.empty()
          ? QStringLiteral("没有设置文件夹：客户端只在这次运行中有效")
          : QStringLiteral("设置保存在 %1（只有你能读取）").arg(short_path(settings_file_)));
  bottom->addWidget(file_label, 1);
  auto* close_button = make_button(QStringLiteral("关闭"), "按钮_关闭", this);
  bottom->addWidget(close_button);
  connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
  return bottom;
}

void ClientSettingsDialog::fill_list() {
  const QSignalBlocker quiet(list_);
  list_->clear();
  for (const ClientSettings& client : clients_) {
    list_->addItem(client.name == default_client_ ? qs(client.name) + QStringLiteral("（默认）")
                                                  : qs(client.name));
  }
  list_->setCurrentRow(editing_);
  delete_button_->setEnabled(editing_ >= 0);
}

void ClientSettingsDialog::select_client(int index) {
  if (index < 0 || index >= static_cast<int>(clients_.size())) return;
  editing_ = index;
  fill_list();
  show_client(clients_[static_cast<size_t>(index)]);
  message_->clear();
}

void ClientSettingsDialog::new_client() {
  editing_ = -1;
  fill_list();
  ClientSettings blank;
  show_client(blank);
  default_box_->setChecked(clients_.empty());  // the first client is the default
  name_box_->setFocus();
  message_->clear();
}

void ClientSettingsDialog::show_client(const ClientSettings& shown) {
  // A password written inside the address goes to its own hidden box.
  const ClientSettings client = credentials_out_of_address(shown);
  name_box_->setText(qs(client.name));
  kind_box_->setCurrentIndex(kind_box_->findData(static_cast<int>(client.kind)));
  address_box_->setText(qs(client.address));
  user_box_->setText(qs(client.user));
  password_box_->setText(qs(client.password));
  category_box_->setText(qs(client.category));
  save_path_box_->setText(qs(client.save_path));
  command_box_->setText(command_line_text(client.command));
  default_box_->setChecked(!client.name.empty() && client.name == default_client_);
  show_kind_fields();
}

void ClientSettingsDialog::show_kind_fields() {
  const auto kind = static_cast<ClientKind>(kind_box_->currentData().toInt());
  const bool command = kind == ClientKind::kCommand;
  form_->setRowVisible(address_box_, !command);
  form_->setRowVisible(user_box_,
                       kind == ClientKind::kTransmission || kind == ClientKind::kQbittorrent);
  form_->setRowVisible(password_box_, !command);
  form_->setRowVisible(category_box_, kind == ClientKind::kQbittorrent);
  form_->setRowVisible(save_path_box_, !command);
  form_->setRowVisible(command_box_, command);
  command_note_->setVisible(command);
  if (auto* label = qobject_cast<QLabel*>(form_->labelForField(password_box_))) {
    label->setText(kind == ClientKind::kAria2 ? QStringLiteral("令牌：")
                                              : QStringLiteral("密码："));
  }
  address_box_->setPlaceholderText(address_hint(kind));
}

std::optional<ClientSettings> ClientSettingsDialog::form_client() {
  ClientSettings client;
  client.name = name_box_->text().trimmed().toStdString();
  client.kind = static_cast<ClientKind>(kind_box_->currentData().toInt());
  if (client.name.empty()) {
    show_message(QStringLiteral("请先给客户端起个名称"), true);
    return std::nullopt;
  }
  if (client.kind == ClientKind::kCommand) {
    client.command = command_arguments(command_box_->text());
    return client;
  }
  client.address = address_box_->text().trimmed().toStdString();
  if (client.kind != ClientKind::kAria2) client.user = user_box_->text().toStdString();
  client.password = password_box_->text().toStdString();
  if (client.kind == ClientKind::kQbittorrent) {
    client.category = category_box_->text().trimmed().toStdString();
  }
  client.save_path = save_path_box_->text().trimmed().toStdString();
  return client;
}

void ClientSettingsDialog::save_client() {
  std::optional<ClientSettings> client = form_client();
  if (!client) return;
  if (const ClientSettings* same = find_client(clients_, client->name);
      same != nullptr && same - clients_.data() != editing_) {
    show_message(QStringLiteral("已经有名为“%1”的客户端").arg(qs(client->name)), true);
    return;
  }
  const std::vector<ClientSettings> before = clients_;
  const std::string default_before = default_client_;
  const int editing_before = editing_;
  const std::string old_name = editing_ >= 0 ? clients_[static_cast<size_t>(editing_)].name : "";
  if (editing_ >= 0) {
    clients_[static_cast<size_t>(editing_)] = *client;
  } else {
    clients_.push_back(*client);
    editing_ = static_cast<int>(clients_.size()) - 1;
  }
  if (default_box_->isChecked()) {
    default_client_ = client->name;
  } else if (default_client_ == old_name || default_client_ == client->name) {
    default_client_.clear();
  }
  if (!store(QStringLiteral("已保存客户端“%1”").arg(qs(client->name)))) {
    clients_ = before;
    default_client_ = default_before;
    editing_ = editing_before;
  }
  fill_list();
}

void ClientSettingsDialog::delete_client() {
  if (editing_ < 0) return;
  const std::vector<ClientSettings> before = clients_;
  const std::string default_before = default_client_;
  const std::string name = clients_[static_cast<size_t>(editing_)].name;
  clients_.erase(clients_.begin() + editing_);
  if (default_client_ == name) default_client_.clear();
  if (!store(QStringLiteral("已删除客户端“%1”").arg(qs(name)))) {
    clients_ = before;
    default_client_ = default_before;
    fill_list();
    return;
  }
  const QString done = message_->text();
  if (clients_.empty()) {
    new_client();
  } else {
    select_client(std::min(editing_, static_cast<int>(clients_.size()) - 1));
  }
  show_message(done, false);
}

bool ClientSettingsDialog::store(const QString& done_text) {
  if (!settings_file_.empty()) {
    Status saved = save_setting_clients(settings_file_, clients_);
    if (saved) saved = save_setting_default_client(settings_file_, default_client_);
    if (!saved) {
      show_message(QStringLiteral("没有保存：%1").arg(qs(saved.message())), true);
      return false;
    }
  }
  show_message(done_text, false);
  Q_EMIT clients_changed(clients_, default_client_);
  return true;
}

void ClientSettingsDialog::start_test() {
  if (test_.joinable()) return;
  std::optional<ClientSettings> client = form_client();
  if (!client) return;
  test_button_->setEnabled(false);
  show_message(QStringLiteral("正在测试“%1”…").arg(qs(client->name)), false);
  test_ = std::thread([this, client = *client] {
    const Status status = test_client(client);
    QMetaObject::invokeMethod(
        this, [this, status, name = qs(client.name)] { test_done(status, name); },
        Qt::QueuedConnection);
  });
}

void ClientSettingsDialog::test_done(const Status& status, const QString& name) {
  if (test_.joinable()) test_.join();
  test_button_->setEnabled(true);
  if (status) {
    show_message(QStringLiteral("测试通过：“%1”可以接收链接").arg(name), false);
    set_colour(message_, kGoodColour);
  } else {
    show_message(QStringLiteral("测试未通过：%1").arg(qs(status.message())), true);
  }
  Q_EMIT test_finished();
}

void ClientSettingsDialog::show_message(const QString& text, bool fault) {
  message_->setText(text);
  set_colour(message_, fault ? kBadColour : kPlainColour);
}

void ClientSettingsDialog::done(int result) {
  // The test's thread reports to this dialog: it ends first.
  if (test_.joinable()) test_.join();
  QDialog::done(result);
}

}  // namespace korvane

#include "moc_client_settings_dialog.cpp"
