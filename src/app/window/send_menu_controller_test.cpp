// The submenu 发送到 without a window around it: an item per client with the
// default marked, a disabled line when there is none, 客户端设置… last; one
// dialog at a time, whose saved clients fill the menu anew; sends in progress
// cancelled as closing the window does.
#include "app/window/send_menu_controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>

#include "app/results/list_commands.h"
#include "app/results/search_tabs.h"
#include "app/settings/client_settings_dialog.h"
#include "app/testing/test_support.h"
#include "send/magnet_item.h"
#include "testing/raw_http_server.h"

namespace korvane {
namespace {

ClientSettings client(const char* name) {
  ClientSettings made;
  made.name = name;
  made.address = "127.0.0.1:9091";
  return made;
}

class SendMenuControllerTest : public ::testing::Test {
 protected:
  SendMenuControllerTest() {
    tab_control_->addTab(new QWidget, QStringLiteral("欢迎使用  "));
    send_to_->setObjectName(QStringLiteral("菜单_发送到"));
  }

  // The items of 发送到 as the user reads them, a disabled one in brackets
  // and a separator as "-".
  QStringList items() const {
    QStringList texts;
    for (const QAction* action : send_to_->actions()) {
      if (action->isSeparator()) {
        texts << QStringLiteral("-");
      } else {
        texts << (action->isEnabled() ? action->text() : u'[' + action->text() + u']');
      }
    }
    return texts;
  }

  QApplication& app_ = testing::test_app();
  QWidget window_;
  QTabWidget* tab_control_ = new QTabWidget(&window_);
  QToolButton* delete_button_ = new QToolButton(&window_);
  SearchTabs tabs_{tab_control_, delete_button_};
  QMenu* list_menu_ = new QMenu(&window_);
  ListCommands commands_{tabs_, list_menu_, &window_};
  QMenu* send_to_ = list_menu_->addMenu(QStringLiteral("发送到"));
  SendMenuController controller_{commands_, send_to_, "", &window_};
};

TEST_F(SendMenuControllerTest, TheMenuListsTheClientsWithTheDefaultMarked) {
  const QString settings = QString::fromUtf8(kClientSettingsText);
  struct Case {
    std::vector<ClientSettings> clients;
    std::string default_client;
    QStringList items;
  } const cases[] = {
      {{}, "", {QStringLiteral("[（还没有设置客户端）]"), QStringLiteral("-"), settings}},
      {{client("nas"), client("aria2")},
       "",
       {QStringLiteral("nas"), QStringLiteral("aria2"), QStringLiteral("-"), settings}},
      {{client("nas"), client("aria2")},
       "aria2",
       {QStringLiteral("nas"), QStringLiteral("aria2（默认）"), QStringLiteral("-"), settings}},
  };
  // Each case fills the menu anew, whatever it held before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items.join(u'|').toStdString());
    controller_.set_clients(c.clients, c.default_client);
    EXPECT_EQ(items(), c.items);
    EXPECT_EQ(commands_.clients().size(), c.clients.size());
  }
}

TEST_F(SendMenuControllerTest, OneDialogAtATimeWhoseSavedClientsFillTheMenu) {
  ClientSettingsDialog* dialog = controller_.open_client_settings();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->parent(), &window_);
  EXPECT_EQ(controller_.open_client_settings(), dialog);
  Q_EMIT dialog->clients_changed({client("nas")}, "nas");
  EXPECT_EQ(items(), (QStringList{QStringLiteral("nas（默认）"), QStringLiteral("-"),
                                  QString::fromUtf8(kClientSettingsText)}));
  ASSERT_NE(commands_.default_client(), nullptr);
  EXPECT_EQ(commands_.default_client()->name, "nas");

  // The menu's last item opens the dialog too; once closed, a new one.
  const QPointer<ClientSettingsDialog> first = dialog;
  controller_.close_client_settings();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  send_to_->actions().back()->trigger();
  ClientSettingsDialog* again = window_.findChild<ClientSettingsDialog*>();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->isVisible());
  EXPECT_EQ(controller_.open_client_settings(), again);
  controller_.close_client_settings();
}

// A client that takes the connection and never answers: cancelling ends
// the batch at once, not after the client's time-out of 15 s a link, and the
// links left are not tried.
TEST_F(SendMenuControllerTest, CancellingEndsASendInProgress) {
  test_servers::RawHttpServer silent(test_servers::RawHttpServer::stall_after(""));
  ClientSettings silent_client;
  silent_client.name = "silent";
  silent_client.kind = ClientKind::kAria2;
  silent_client.address = "127.0.0.1:" + std::to_string(silent.port());
  std::vector<MagnetItem> items;
  for (char c : {'a', 'b', 'c'}) {
    items.push_back(magnet_item("magnet:?xt=urn:btih:" + std::string(40, c)));
  }
  std::vector<SendOutcome> outcomes;
  QObject::connect(&commands_.sender(), &LinkSender::batch_done,
                   [&outcomes](const SendOutcome& outcome) { outcomes.push_back(outcome); });
  commands_.sender().send(silent_client, items);
  ASSERT_TRUE(silent.wait_for_requests(1, std::chrono::seconds(20)));
  controller_.cancel_sends();
  // Far below the client's time-out.
  EXPECT_TRUE(testing::wait_until([&] { return commands_.sender().batches_running() == 0; },
                                  std::chrono::seconds(5)));
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(outcomes[0].cancelled);
  EXPECT_EQ(outcomes[0].accepted, 0);
  EXPECT_EQ(silent.requests().size(), 1u);
}

}  // namespace
}  // namespace korvane
