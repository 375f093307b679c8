// The window's 发送到 and 下载 against aria2 on loopback: the selected rows'
// links reach the client and the status bar says how many it took; a client
// that is not running or refuses the token is said in a box; the dialog
// 客户端设置 tests a client and saves it for its owner only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "app/settings/client_settings_dialog.h"
#include "app/testing/test_support.h"
#include "app/window/main_window.h"
#include "send/send_test_support.h"
#include "user/user_settings.h"

namespace korvane {
namespace {

std::string hash_of(char digit) { return std::string(40, digit); }
std::string link(char digit) { return "magnet:?xt=urn:btih:" + hash_of(digit); }

bool holds(const std::vector<std::string>& hashes, const std::string& hash) {
  return std::find(hashes.begin(), hashes.end(), hash) != hashes.end();
}

class SendToClientTest : public ::testing::Test {
 protected:
  SendToClientTest() : window_(testing::labelled_engines(), setup()) {
    window_.show();
    list_ = window_.tabs().add_search_tab("电影", "引擎1");
    list_->result_model()->append_rows({
        {"电影 甲", "700 MB", link('1')},
        {"音乐 乙 $(touch x); `rm y`", "3 GB", link('2')},
        {"电影 丙", "2 GB", link('3')},
    });
  }

  EngineSetup setup() {
    EngineSetup setup;
    setup.settings_file = settings_file();
    return setup;
  }
  std::string settings_file() const { return folder_.filePath("engines.json").toStdString(); }

  void select_rows(std::initializer_list<int> rows) {
    list_->clearSelection();
    for (const int row : rows) {
      const QRect rect = list_->visualRect(list_->model()->index(row, 0));
      QTest::mouseClick(list_->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
    }
  }
  QAction* send_item(const QString& text) {
    auto* menu = window_.findChild<QMenu*>(QStringLiteral("菜单_发送到"));
    for (QAction* action : menu->actions()) {
      if (action->text() == text) return action;
    }
    return nullptr;
  }
  bool wait_sent() {
    return testing::wait_until([&] { return window_.commands().sender().batches_running() == 0; });
  }

  QApplication& app_ = testing::test_app();
  QTemporaryDir folder_;
  MainWindow window_;
  ResultListView* list_ = nullptr;
};

TEST_F(SendToClientTest, SentLinksReachTheClientAndTheStatusBarCountsThem) {
  testing::Aria2Daemon aria("tk-1");
  ASSERT_TRUE(aria.start());
  window_.send_menu().set_clients({aria.settings()}, "");
  testing::MessageBoxCatcher boxes;
  select_rows({0, 1});
  QAction* item = send_item(QStringLiteral("aria2"));
  ASSERT_NE(item, nullptr);
  item->trigger();
  ASSERT_TRUE(wait_sent());
  const std::vector<std::string> hashes = aria.hashes();
  EXPECT_TRUE(holds(hashes, hash_of('1')));
  EXPECT_TRUE(holds(hashes, hash_of('2')));
  EXPECT_FALSE(holds(hashes, hash_of('3')));
  EXPECT_TRUE(window_.panel_text(2).contains(QStringLiteral("aria2 接受了全部 2 条链接")))
      << window_.panel_text(2).toStdString();
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'|').toStdString();
}

// With a default client, 下载 sends there and the system's handler is never
// asked; the menu marks the default.
TEST_F(SendToClientTest, DownloadGoesToTheDefaultClient) {
  testing::Aria2Daemon aria("tk-2");
  ASSERT_TRUE(aria.start());
  window_.send_menu().set_clients({aria.settings()}, "aria2");
  EXPECT_NE(send_item(QStringLiteral("aria2（默认）")), nullptr);
  int opened = 0;
  window_.commands().set_link_opener([&](const QUrl&) {
    ++opened;
    return true;
  });
  select_rows({2});
  window_.commands().download();
  ASSERT_TRUE(wait_sent());
  EXPECT_TRUE(holds(aria.hashes(), hash_of('3')));
  EXPECT_EQ(opened, 0);

  // No default: the system's handler again.
  window_.send_menu().set_clients({aria.settings()}, "");
  window_.commands().download();
  EXPECT_EQ(opened, 1);
}

// A client that is not running, or that refuses the token: nothing is
// accepted, the box says why (never with the token), the status bar counts.
TEST_F(SendToClientTest, AFailedSendIsSaidWithTheClientsReason) {
  testing::Aria2Daemon aria("tk-right");
  ASSERT_TRUE(aria.start());
  ClientSettings wrong_token = aria.settings();
  wrong_token.password = "tk-wrong";
  ClientSettings not_running = aria.settings();
  not_running.address = "127.0.0.1:" + std::to_string(testing::free_loopback_port());
  struct Case {
    ClientSettings client;
    const char* reason;
  } const cases[] = {{wrong_token, "令牌（token）错误"}, {not_running, "无法连接"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    window_.send_menu().set_clients({c.client}, "");
    testing::MessageBoxCatcher boxes;
    select_rows({0, 2});
    send_item(QStringLiteral("aria2"))->trigger();
    ASSERT_TRUE(wait_sent());
    ASSERT_TRUE(testing::wait_until([&] { return !boxes.texts.isEmpty(); }));
    EXPECT_TRUE(boxes.texts[0].startsWith(QStringLiteral("无法发送到 aria2：")))
        << boxes.texts[0].toStdString();
    EXPECT_TRUE(boxes.texts[0].contains(QString::fromUtf8(c.reason)))
        << boxes.texts[0].toStdString();
    EXPECT_FALSE(boxes.texts[0].contains(QStringLiteral("tk-"))) << boxes.texts[0].toStdString();
    EXPECT_TRUE(window_.panel_text(2).contains(QStringLiteral("aria2 没有接受发送的 2 条链接")))
        << window_.panel_text(2).toStdString();
  }
  EXPECT_TRUE(aria.hashes().empty());
}

// The dialog tests what the form says, saves the client to a file only its
// owner reads, makes the first client the default, and the window's menu
// offers it at once.
TEST_F(SendToClientTest, TheClientDialogTestsAndSavesAClient) {
  testing::Aria2Daemon aria("tk-3");
  ASSERT_TRUE(aria.start());
  ClientSettingsDialog* dialog = window_.send_menu().open_client_settings();
  auto box = [&](const char* name) {
    return dialog->findChild<QLineEdit*>(QString::fromUtf8(name));
  };
  box("编辑框_客户端名称")->setText(QStringLiteral("家里的 aria2"));
  auto* kind = dialog->findChild<QComboBox*>(QStringLiteral("组合框_客户端类型"));
  kind->setCurrentIndex(kind->findText(QStringLiteral("aria2")));
  box("编辑框_客户端地址")->setText(QString::fromStdString(aria.settings().address));
  box("编辑框_密码")->setText(QStringLiteral("tk-wrong"));
  auto* message = dialog->findChild<QLabel*>(QStringLiteral("标签_客户端消息"));

  bool tested = false;
  QObject::connect(dialog, &ClientSettingsDialog::test_finished, [&] { tested = true; });
  dialog->start_test();
  ASSERT_TRUE(testing::wait_until([&] { return tested; }));
  EXPECT_TRUE(message->text().startsWith(QStringLiteral("测试未通过")))
      << message->text().toStdString();
  EXPECT_FALSE(message->text().contains(QStringLiteral("tk-"))) << message->text().toStdString();

  box("编辑框_密码")->setText(QStringLiteral("tk-3"));
  tested = false;
  dialog->start_test();
  ASSERT_TRUE(testing::wait_until([&] { return tested; }));
  EXPECT_TRUE(message->text().startsWith(QStringLiteral("测试通过")))
      << message->text().toStdString();

  EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("复选框_默认客户端"))->isChecked());
  dialog->save_client();
  UserSettings saved;
  ASSERT_TRUE(read_settings(settings_file(), saved));
  ASSERT_EQ(saved.clients.size(), 1u);
  EXPECT_EQ(saved.clients[0].kind, ClientKind::kAria2);
  EXPECT_EQ(saved.clients[0].password, "tk-3");
  EXPECT_EQ(saved.default_client, "家里的 aria2");
  struct stat info {};
  ASSERT_EQ(::stat(settings_file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_NE(send_item(QStringLiteral("家里的 aria2（默认）")), nullptr);
  for (const QLabel* label : dialog->findChildren<QLabel*>()) {
    EXPECT_FALSE(label->text().contains(QStringLiteral("tk-3"))) << label->text().toStdString();
  }

  // A second client of the same name is refused; deleting the default
  // leaves no default.
  dialog->new_client();
  box("编辑框_客户端名称")->setText(QStringLiteral("家里的 aria2"));
  kind->setCurrentIndex(kind->findText(QStringLiteral("命令")));
  box("编辑框_命令")->setText(QStringLiteral("/bin/true {magnet}"));
  dialog->save_client();
  EXPECT_EQ(message->text(), QStringLiteral("已经有名为“家里的 aria2”的客户端"));
  dialog->select_client(0);
  dialog->delete_client();
  saved = {};
  ASSERT_TRUE(read_settings(settings_file(), saved));
  EXPECT_TRUE(saved.clients.empty());
  EXPECT_EQ(saved.default_client, "");
  EXPECT_NE(send_item(QStringLiteral("（还没有设置客户端）")), nullptr);
  dialog->close();
}

// A command's arguments as the dialog's one line shows them, and back.
TEST(CommandLineText, ArgumentsSurviveTheLine) {
  const std::vector<std::vector<std::string>> cases = {
      {"/usr/bin/add", "{magnet}"},
      {"/opt/my tools/add", "--name", "{name}"},
      {"add", "say \"hi\"", "a\tb"},
  };
  for (const auto& arguments : cases) {
    EXPECT_EQ(command_arguments(command_line_text(arguments)), arguments)
        << command_line_text(arguments).toStdString();
  }
}

}  // namespace
}  // namespace korvane
