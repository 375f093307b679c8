// The dialog 引擎设置 over a window of its own making (FakeWindow): the engine
// table, hosts and the proxy saved to the settings file and handed to the
// window, refused input, no host saved during a search, the demo's hosts
// never saved, the check's verdicts against real servers on 127.0.0.1, and a
// check cancelled by closing the dialog. One case opens the dialog from the
// main window, whose next search uses what was saved.
#include "app/settings/engine_settings_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/testing/test_support.h"
#include "app/window/main_window.h"
#include "demo/demo_sites.h"
#include "engine/engine_catalogue.h"
#include "engine/engine_hosts.h"
#include "testing/forward_proxy.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The window as the dialog sees it; a search runs while `running` says so.
class FakeWindow : public EngineSettingsWindow {
 public:
  const EngineCatalogue& engines() const override { return catalogue; }
  bool set_engine_host(int index, const std::string& host) override {
    if (running || index < 0 || index >= static_cast<int>(catalogue.size())) return false;
    set_user_host(catalogue[index], host);
    return true;
  }
  const std::string& proxy() const override { return searches_proxy; }
  void set_proxy(const std::string& proxy) override { searches_proxy = proxy; }
  const std::string& settings_file() const override { return file; }
  bool demo() const override { return demo_run; }
  bool search_running() const override { return running; }
  long long swarm_rows() const override { return rows_checked; }
  void set_swarm_rows(long long rows) override { rows_checked = rows; }
  bool swarm_dht() const override { return dht; }
  void set_swarm_dht(bool on) override { dht = on; }

  EngineCatalogue catalogue;
  long long rows_checked = 0;
  bool dht = true;
  std::string searches_proxy;
  std::string file;
  bool demo_run = false;
  bool running = false;
};

class EngineSettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::test_app(); }
  void TearDown() override { delete dialog_.data(); }

  // The dialog over the built-in engines (placeholder hosts) and `more`,
  // saving to a settings file of its own.
  void open(EngineCatalogue more = {}) {
    EngineCatalogue engines = builtin_engines();
    for (SearchEngine& engine : more) engines.push_back(std::move(engine));
    open_dialog(std::move(engines), false);
  }

  // The same under korvane --demo: every built-in engine on `host`.
  void open_demo(const std::string& host) {
    EngineCatalogue engines = builtin_engines();
    for (SearchEngine& engine : engines) engine.host = host;
    open_dialog(std::move(engines), true);
  }

  void open_dialog(EngineCatalogue engines, bool demo) {
    window_.catalogue = std::move(engines);
    window_.file = settings_file();
    window_.demo_run = demo;
    dialog_ = new EngineSettingsDialog(window_);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);  // as the main window opens it
    dialog_->show();
  }

  std::string settings_file() const { return config_.filePath("engines.json").toStdString(); }
  UserSettings saved() const {
    UserSettings settings;
    EXPECT_TRUE(read_settings(settings_file(), settings));
    return settings;
  }

  template <typename T>
  T* find(const char* name) {
    return dialog_->findChild<T*>(QString::fromUtf8(name));
  }
  QTableWidget* table() { return find<QTableWidget>("表格_引擎"); }
  QLineEdit* host_box() { return find<QLineEdit>("编辑框_主机"); }
  QLineEdit* proxy_box() { return find<QLineEdit>("编辑框_代理"); }
  QLineEdit* word_box() { return find<QLineEdit>("编辑框_检查关键字"); }
  QPushButton* save_host_button() { return find<QPushButton>("按钮_保存主机"); }
  QPushButton* check_button() { return find<QPushButton>("按钮_检查引擎"); }
  QString message() { return find<QLabel>("标签_设置消息")->text(); }
  QString verdict() { return find<QLabel>("标签_检查结论")->text(); }
  QString sample_verdict() { return find<QLabel>("标签_样本结论")->text(); }

  static void replace_text(QLineEdit* box, const QString& text) {
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    testing::type_text(box, text);
  }

  // Selects engine `index` and saves `host` as the user would.
  void save_host(int index, const QString& host) {
    dialog_->select_engine(index);
    replace_text(host_box(), host);
    QTest::mouseClick(save_host_button(), Qt::LeftButton);
  }

  // Types `proxy` and saves it with Enter.
  void save_proxy(const QString& proxy) {
    replace_text(proxy_box(), proxy);
    testing::press_enter(proxy_box());
  }

  bool check(int index, const QString& word = "ubuntu") {
    dialog_->select_engine(index);
    replace_text(word_box(), word);
    QSignalSpy finished(dialog_, &EngineSettingsDialog::check_finished);
    QTest::mouseClick(check_button(), Qt::LeftButton);
    return testing::wait_until([&] { return finished.count() == 1; }, 60s);
  }

  QTemporaryDir config_;
  DemoSites demo_;
  FakeWindow window_;
  QPointer<EngineSettingsDialog> dialog_;
};

TEST_F(EngineSettingsDialogTest, ListsEveryEngineWithItsHostAndItsFile) {
  SearchEngine mine = builtin_engines()[0];
  mine.label = "我的引擎";
  mine.host = "example.org:8080";
  mine.mirrors = {"b.example.org", "c.example.net:81"};
  mine.source = "/srv/engines/mine.json";
  open({mine});

  ASSERT_EQ(table()->rowCount(), 5);
  struct Row {
    const char* label;
    const char* host;
    const char* source;
  };
  const Row rows[] = {{"引擎1", "（未设置）", "engine1.json"},
                      {"引擎2", "（未设置）", "engine2.json"},
                      {"引擎3", "（未设置）", "engine3.json"},
                      {"引擎4", "（未设置）", "engine4.json"},
                      {"我的引擎", "example.org:8080（镜像 b.example.org、c.example.net:81）",
                       "/srv/engines/mine.json"}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(table()->item(i, 0)->text(), rows[i].label);
    EXPECT_EQ(table()->item(i, 1)->text(), rows[i].host);
    EXPECT_TRUE(table()->item(i, 2)->text().contains(rows[i].source))
        << table()->item(i, 2)->text().toStdString();
  }
  EXPECT_EQ(dialog_->selected_engine(), 0);
  EXPECT_EQ(host_box()->text(), "");  // a placeholder is not offered as a host
  dialog_->select_engine(4);
  EXPECT_EQ(host_box()->text(), "example.org:8080");
  EXPECT_EQ(word_box()->text(), "ubuntu");
}

TEST_F(EngineSettingsDialogTest, ASavedHostIsWrittenAndHandedToTheWindow) {
  open();
  save_host(0, "example.org:8080");
  EXPECT_EQ(table()->item(0, 1)->text(), "example.org:8080");
  EXPECT_TRUE(message().contains("example.org:8080")) << message().toStdString();
  EXPECT_EQ(window_.engines()[0].host, "example.org:8080");
  EXPECT_EQ(saved().hosts, (std::map<std::string, std::string>{{"引擎1", "example.org:8080"}}));
  EXPECT_TRUE(is_placeholder_host(window_.engines()[1].host));
}

// Under --demo the hosts listed are the demo sites' loopback address of this
// run: the dialog says so, and no host reaches the user's settings file, by
// the button or by Enter, so that the next ordinary start finds the user's
// own hosts.
TEST_F(EngineSettingsDialogTest, TheDemosHostsAreNamedAsSuchAndNeverSaved) {
  ASSERT_TRUE(save_setting_host(settings_file(), "引擎2", "example.org"));
  const std::string before = read_file(settings_file());
  const std::string demo_host = "127.0.0.1:48080";
  open_demo(demo_host);
  EXPECT_EQ(table()->item(0, 1)->text(), QString::fromStdString(demo_host));

  save_host(0, "example.net:81");
  dialog_->select_engine(2);
  replace_text(host_box(), "example.net:82");
  testing::press_enter(host_box());
  dialog_->save_host();
  EXPECT_EQ(read_file(settings_file()), before);
  EXPECT_EQ(window_.engines()[0].host, demo_host);
  EXPECT_EQ(window_.engines()[2].host, demo_host);
  EXPECT_TRUE(message().contains("演示")) << message().toStdString();
  EXPECT_FALSE(save_host_button()->isEnabled());

  auto* note = find<QLabel>("标签_演示说明");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());
  for (const char* part : {"演示", "不会保存"}) {
    EXPECT_TRUE(note->text().contains(part)) << part << " " << note->text().toStdString();
  }
}

// An ordinary start names no demo.
TEST_F(EngineSettingsDialogTest, AnOrdinaryStartSaysNothingOfTheDemo) {
  open();
  EXPECT_EQ(find<QLabel>("标签_演示说明"), nullptr);
  EXPECT_TRUE(save_host_button()->isEnabled());
}

TEST_F(EngineSettingsDialogTest, AnEmptiedHostRemovesTheSettingAndGivesBackTheDefinitionsHost) {
  open();
  save_host(1, "example.net:81");
  ASSERT_EQ(saved().hosts.count("引擎2"), 1u);
  save_host(1, "");
  EXPECT_TRUE(saved().hosts.empty());
  EXPECT_EQ(window_.engines()[1].host, builtin_engines()[1].host);
  EXPECT_EQ(table()->item(1, 1)->text(), "（未设置）");
}

TEST_F(EngineSettingsDialogTest, InputThatIsNoHostOrProxyIsRefusedAndNothingIsSaved) {
  open();
  for (const char* host :
       {"http://example.org", "example.org/path", "exa mple.org", "example.org:70000"}) {
    save_host(0, host);
    EXPECT_TRUE(message().contains(host)) << host << " " << message().toStdString();
    EXPECT_TRUE(is_placeholder_host(window_.engines()[0].host)) << host;
  }
  for (const char* proxy : {"ftp://127.0.0.1:21", "http://127.0.0.1:8080/path"}) {
    replace_text(proxy_box(), proxy);
    QTest::mouseClick(find<QPushButton>("按钮_保存代理"), Qt::LeftButton);
    EXPECT_TRUE(message().contains(proxy)) << proxy << " " << message().toStdString();
    EXPECT_EQ(window_.proxy(), "") << proxy;
  }
  EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

TEST_F(EngineSettingsDialogTest, ASavedProxyIsWrittenAndHandedToTheWindow) {
  open();
  save_proxy("socks5://127.0.0.1:1080");
  EXPECT_EQ(saved().proxy, "socks5://127.0.0.1:1080");
  EXPECT_EQ(window_.proxy(), "socks5://127.0.0.1:1080");
  save_proxy("");
  EXPECT_EQ(saved().proxy, "");
  EXPECT_EQ(window_.proxy(), "");
  EXPECT_TRUE(message().contains("已清除代理")) << message().toStdString();
}

TEST_F(EngineSettingsDialogTest, TheRowsToCheckAreSavedAndHandedToTheWindow) {
  window_.rows_checked = 5;
  open();
  auto* box = dialog_->findChild<QSpinBox*>(QStringLiteral("数值框_检查行数"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->value(), 5);
  box->setValue(20);
  QTest::mouseClick(dialog_->findChild<QPushButton*>(QStringLiteral("按钮_保存检查行数")),
                    Qt::LeftButton);
  EXPECT_EQ(saved().swarm_rows, 20);
  EXPECT_EQ(window_.rows_checked, 20);
  EXPECT_TRUE(message().contains("前 20 行")) << message().toStdString();
  box->setValue(0);
  dialog_->save_swarm_rows();
  EXPECT_EQ(saved().swarm_rows, 0);
  EXPECT_EQ(window_.rows_checked, 0);
}

// 使用 DHT: saved in the file (off as false, on as the default, no key) and
// handed to the window; under --demo it stays off and cannot be switched.
TEST_F(EngineSettingsDialogTest, TheDhtSwitchIsSavedAndHandedToTheWindow) {
  open();
  auto* box = dialog_->findChild<QCheckBox*>(QStringLiteral("勾选框_使用DHT"));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(box->isEnabled());
  box->click();
  EXPECT_FALSE(saved().swarm_dht);
  EXPECT_FALSE(window_.dht);
  EXPECT_TRUE(message().contains("不使用 DHT")) << message().toStdString();
  box->click();
  EXPECT_TRUE(saved().swarm_dht);
  EXPECT_TRUE(window_.dht);
  EXPECT_EQ(read_file(window_.file).find("swarm_dht"), std::string::npos);

  delete dialog_.data();
  window_.dht = false;
  open_demo("127.0.0.1:1");
  box = dialog_->findChild<QCheckBox*>(QStringLiteral("勾选框_使用DHT"));
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(box->isEnabled());
}

TEST_F(EngineSettingsDialogTest, NoHostIsSavedWhileASearchRuns) {
  open();
  ASSERT_TRUE(save_host_button()->isEnabled());
  window_.running = true;
  dialog_->update_save_state();
  EXPECT_FALSE(save_host_button()->isEnabled());
  dialog_->select_engine(1);
  replace_text(host_box(), "example.org");
  testing::press_enter(host_box());
  EXPECT_TRUE(message().contains("搜索进行中")) << message().toStdString();
  EXPECT_TRUE(is_placeholder_host(window_.engines()[1].host));
  EXPECT_FALSE(std::filesystem::exists(settings_file()));

  window_.running = false;
  dialog_->update_save_state();
  EXPECT_TRUE(save_host_button()->isEnabled());
}

// The dialog the main window opens: the host and the proxy saved in it serve
// the window's next search, and while that search runs no host is saved.
TEST_F(EngineSettingsDialogTest, TheWindowsNextSearchUsesWhatWasSavedAndNoHostIsSavedMeanwhile) {
  DemoOptions options;
  options.latency = 300ms;
  ASSERT_TRUE(demo_.start(options));
  test_servers::ForwardProxy proxy;
  EngineSetup setup;
  setup.settings_file = settings_file();
  MainWindow window(builtin_engines(), std::move(setup));
  window.show();
  dialog_ = window.open_engine_settings();
  ASSERT_NE(dialog_, nullptr);

  const std::string host = demo_.host();
  const std::string address = "http://" + proxy.address();
  save_host(0, QString::fromStdString(host));
  save_proxy(QString::fromStdString(address));
  EXPECT_EQ(window.engines()[0].host, host);
  EXPECT_EQ(window.proxy(), address);
  EXPECT_EQ(saved().hosts, (std::map<std::string, std::string>{{"引擎1", host}}));
  EXPECT_EQ(saved().proxy, address);

  window.findChild<QComboBox*>("组合框_引擎")->setCurrentIndex(0);
  testing::retype_keyword(window.findChild<QLineEdit*>("编辑框_搜索内容"), "电影");
  window.start_search();
  ASSERT_TRUE(window.search_running());
  EXPECT_FALSE(save_host_button()->isEnabled());
  dialog_->select_engine(1);
  replace_text(host_box(), "example.org");
  testing::press_enter(host_box());
  EXPECT_TRUE(message().contains("搜索进行中")) << message().toStdString();
  EXPECT_TRUE(is_placeholder_host(window.engines()[1].host));
  EXPECT_EQ(saved().hosts.count("引擎2"), 0u);

  ASSERT_TRUE(testing::wait_until([&] { return !window.search_running(); }, 60s));
  EXPECT_TRUE(save_host_button()->isEnabled());
  EXPECT_GT(window.tabs().list_of_tab(1)->result_model()->rowCount(), 0);
  EXPECT_EQ(demo_.fetch_count(1, "电影", 14), 1);  // every page of the search came from it
  ASSERT_FALSE(proxy.requests().empty());
  EXPECT_TRUE(proxy.requests()[0].request_line.starts_with("GET http://" + host))
      << proxy.requests()[0].request_line;
}

TEST_F(EngineSettingsDialogTest, ACheckShowsTheSamplesAndTheLiveVerdict) {
  ASSERT_TRUE(demo_.start());
  DemoSites closed;
  ASSERT_TRUE(closed.start());
  const std::string closed_host = closed.host();
  closed.stop();  // nothing listens on its port any more

  struct Case {
    std::string host;
    std::string verdict;
  };
  const Case cases[] = {{demo_.host(), "可用"},
                        {closed_host, "无法连接（连接被拒绝或主机不可达：" + closed_host + "）"}};
  open();
  for (const Case& c : cases) {
    dialog_->select_engine(1);
    replace_text(host_box(), QString::fromStdString(c.host));
    ASSERT_TRUE(check(1)) << c.host;
    EXPECT_TRUE(verdict().startsWith(QString::fromStdString(c.verdict))) << verdict().toStdString();
    EXPECT_TRUE(sample_verdict().startsWith("相符")) << sample_verdict().toStdString();
    EXPECT_TRUE(check_button()->isEnabled());
    EXPECT_FALSE(dialog_->check_running());
    const QString details = find<QPlainTextEdit>("编辑框_检查详情")->toPlainText();
    EXPECT_TRUE(details.contains(QString::fromStdString(c.host))) << details.toStdString();
  }
  // Checking neither saves the host nor hands it to the window.
  EXPECT_TRUE(is_placeholder_host(window_.engines()[1].host));
  EXPECT_GE(demo_.fetch_count(2, "ubuntu", 1), 1);
}

TEST_F(EngineSettingsDialogTest, ClosingTheDialogDuringACheckCancelsIt) {
  DemoOptions options;
  options.stall_pages = {1};  // the first page is held until the server stops
  ASSERT_TRUE(demo_.start(options));
  open();
  dialog_->set_check_timeout_seconds(3600);  // only the cancel can end the request
  dialog_->select_engine(0);
  replace_text(host_box(), QString::fromStdString(demo_.host()));
  QSignalSpy finished(dialog_, &EngineSettingsDialog::check_finished);
  QTest::mouseClick(check_button(), Qt::LeftButton);
  EXPECT_FALSE(check_button()->isEnabled());
  EXPECT_EQ(verdict(), "检查中…");
  ASSERT_TRUE(testing::wait_until([&] { return demo_.stalled_requests() > 0; }, 30s));

  dialog_->close();  // returns once the check's thread has ended
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dialog_.isNull());
  pump_delay(50);
  EXPECT_EQ(finished.count(), 0);
}

}  // namespace
}  // namespace korvane
