// The main window: the search controls, the tab control 高级选择夹1 with the
// welcome tab and one tab per search, the status bar 状态条1, the 300 ms
// status timer, the tray icon and the popup menus. The engine box lists the
// engines and, when there are several, "全部引擎", which searches every engine
// whose site is set up at once into one list with a column "来源". The status
// bar shows how the selected tab's engines fare (or fared), the tab's tooltip
// the whole table under the tab's keyword and engine. The search box offers
// the keywords searched before (SearchHistory, kept at default_history_file())
// as the user types. Every control carries its Chinese control name
// (按钮_开始搜索 ...) as objectName, by which the tests find it. The window
// runs its creation steps in the constructor: a second copy of the same
// version stops there (refused_by_guard) after asking the first to show its
// window (show_in_front), and the online notice is asked for in the
// background. Closing it ends the program: a running search is cancelled and
// joined first. Its swarm checks (检查种子) run in its SwarmCheckController,
// whose notes lead the status bar; closing the window or starting a new
// search cancels them, and the window waits at most 2 s for them. The
// submenu 发送到 and the dialog 客户端设置 are its SendMenuController's;
// closing the window cancels a send in progress. Its
// engine catalogue changes only through set_engine_host (the dialog
// 引擎设置), never while a search runs. UI thread only.
#ifndef KORVANE_APP_MAIN_WINDOW_H_
#define KORVANE_APP_MAIN_WINDOW_H_

#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/results/list_commands.h"
#include "app/results/search_tabs.h"
#include "app/settings/engine_settings_window.h"
#include "app/update/online_notice.h"
#include "app/window/search_controller.h"
#include "app/window/search_history.h"
#include "app/window/send_menu_controller.h"
#include "app/window/swarm_check_controller.h"
#include "engine/engine_hosts.h"
#include "engine/search_engine.h"
#include "korvane_version.h"
#include "library/library_writer.h"
#include "swarm/swarm_settings.h"
#include "user/user_settings.h"

class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QStringListModel;
class QTabWidget;
class QTimer;
class QToolButton;

namespace korvane {

class ColumnSorter;
class EngineSettingsDialog;

// The box text that counts as no keyword, besides the empty text.
inline const char* const kNoKeywordText = "搜索你想要的任何资源！";
inline const char* const kNoKeywordMessage = "请先输入要搜索的资源";
inline const char* const kDeleteDuringSearchMessage = "搜索完毕后才可删除子夹";
// The menu item that opens the dialog 引擎设置.
inline const char* const kEngineSettingsText = "引擎设置…";
// The search box's menu item that forgets the keywords searched.
inline const char* const kClearHistoryText = "清除搜索历史";
// The engine box's last item, when there are several engines.
inline const char* const kAllEnginesText = "全部引擎";
// The entry of the engine box that searches the local library.
inline const char* const kLibraryText = "本地库";

// The welcome tab's tooltip.
inline const char* const kWelcomeTabTip =
    "欢迎使用：选好引擎，输入关键字后按回车或点“开始搜索”；每次搜索的结果在一个新的子夹里";

// The button of that message which opens the dialog 引擎设置.
inline const char* const kOpenEngineSettingsText = "打开引擎设置…";
// The message for a search on an engine whose site is not set up yet.
QString engine_not_set_up_message(const QString& engine_label);
// The message that lists the problems of loading the engines.
QString load_problems_message(const std::vector<std::string>& problems);

// The local library of every search's rows.
struct LibrarySetup {
  // The library file; "" for none: no 本地库 entry, nothing written.
  std::string path;
  // Whether the window's searches add their rows to it.
  bool write = true;
  long long max_rows = kDefaultLibraryMaxRows;
};

// Where the window's engine settings come from, besides the catalogue.
struct EngineSetup {
  // The settings file the dialog 引擎设置 saves to; "" saves nothing.
  std::string settings_file;
  // The searches' proxy, as libcurl takes it; "" honours the environment.
  std::string proxy;
  // What could not be loaded; shown in one message box once the window first shows.
  std::vector<std::string> problems;
  // The online notice check at start (off unless enabled).
  NoticeSetup notice;
  LibrarySetup library;
  // The file that remembers the host that last answered each engine; ""
  // remembers nothing (the demo, the tests).
  std::string host_memory_file;
  // korvane --demo: the built-in engines' hosts are the demo sites' loopback
  // address of this run, which the dialog 引擎设置 never saves.
  bool demo = false;
  // The swarm check; its proxy is the window's (set_proxy) when it starts.
  SwarmSettings swarm{};
  // The first rows of every search checked once it ends; 0 for none.
  long long swarm_rows = 0;
  // The torrent clients of 发送到, and the one 下载 sends to ("" for the
  // system's handler of magnet links).
  std::vector<ClientSettings> clients;
  std::string default_client;
};

class MainWindow : public QWidget, public EngineSettingsWindow {
  Q_OBJECT

 public:
  static constexpr int kWidth = 857;
  static constexpr int kHeight = 610;

  explicit MainWindow(EngineCatalogue engines, EngineSetup setup = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The handlers of the controls, public so that tests can drive them.
  void start_search();
  void stop_search();
  void delete_search_tab();
  void result_count_tick();
  void on_tray_activated(QSystemTrayIcon::ActivationReason reason);
  // Shows the window, restored from minimised, raised and active: a click
  // on the tray icon, or a later start of the program.
  void show_in_front();
  // Opens the dialog 引擎设置, or raises it when it is open already.
  EngineSettingsDialog* open_engine_settings();
  // The search box's right-click menu 菜单_搜索框: the line edit's own items,
  // then "清除搜索历史". The caller owns it.
  QMenu* make_search_box_menu();
  // Forgets the keywords searched, on disk too.
  void clear_search_history();
  // Ctrl+F: the selected search tab's filter line takes the focus, its text
  // selected.
  void focus_filter_line();

  // What the dialog 引擎设置 uses (EngineSettingsWindow).
  const EngineCatalogue& engines() const override { return engines_; }
  bool set_engine_host(int index, const std::string& host) override;
  const std::string& proxy() const override { return proxy_; }
  void set_proxy(const std::string& proxy) override;
  const std::string& settings_file() const override { return settings_file_; }
  // True under korvane --demo (EngineSetup::demo).
  bool demo() const override { return demo_; }
  long long swarm_rows() const override { return swarm_checks_->first_rows(); }
  void set_swarm_rows(long long rows) override { swarm_checks_->set_first_rows(rows); }
  bool swarm_dht() const override { return swarm_checks_->dht(); }
  void set_swarm_dht(bool dht) override { swarm_checks_->set_dht(dht); }

  // The text of status bar panel 0, 1 or 2 (panel 2's whole, when it shows
  // it cut short).
  QString panel_text(int panel) const;
  // The instance name of creation step 2.
  const QString& instance_name() const { return instance_name_; }
  // True when the single-instance guard found another copy running.
  bool refused_by_guard() const { return refused_by_guard_; }
  bool search_running() const override { return search_.running(); }
  // True while a search of the local library runs.
  bool library_search_running() const { return library_search_running_; }

  SearchTabs& tabs() { return *tabs_; }
  ListCommands& commands() { return *commands_; }
  ColumnSorter& sorter() { return *sorter_; }
  SearchController& search() { return search_; }
  // 检查种子 and 种子详情.
  SwarmCheckController& swarm_checks() { return *swarm_checks_; }
  // 发送到, the torrent clients and the dialog 客户端设置.
  SendMenuController& send_menu() { return *send_menu_; }
  QSystemTrayIcon* tray_icon() const { return tray_; }
  OnlineNotice* notice() const { return notice_; }
  const SearchHistory& history() const { return history_; }

 Q_SIGNALS:
  // The window has been closed; the program ends.
  void closed();
  // A search has started or ended.
  void search_state_changed(bool running);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Opens the library that the searches' rows are written to.
  void open_library_writer(long long max_rows);
  void build_controls();
  void build_status_bar();
  void build_timers();
  void build_tab_control();
  void build_engine_box();
  void build_search_box();
  void build_menus();
  // The row menu 菜单 with its submenu 发送到.
  void build_list_menu();
  void build_tray_menus();
  void fit_engine_box();
  void add_welcome_note();
  void run_creation_steps();
  void add_tray_icon();
  void show_search_hint();
  void clear_search_hint();
  // The engine box's index of "全部引擎", or -1 when it is not offered.
  int all_engines_index() const;
  // The engine box's 本地库 entry, or -1 when there is no library.
  int library_index() const;
  // Opens a tab for `keyword` and fills it from the local library, read on a
  // thread of its own.
  void open_library_tab(const QString& keyword);
  // Opens a tab for `keyword` and starts the search of `chosen` there;
  // `all` for the item "全部引擎", which left out the engines `skipped`.
  void open_search_tab(const QString& keyword, const std::vector<SearchEngine>& chosen, bool all,
                       const QStringList& skipped);
  void set_inputs_enabled(bool enabled);
  // Says that `engine_label`'s site is not set up, with a button that opens
  // 引擎设置 on engine `engine`.
  void offer_engine_settings(const QString& engine_label, int engine);
  void on_search_finished(SearchOutcome outcome);
  void on_page_capped(const QString& engine_label, int wanted, int fetched);
  // The tooltip of the tab of `list`: the table of its engines' health.
  void show_health_in_tab(ResultListView* list);
  // Panel 2 shows `text`, cut short with "…" when it does not fit; its
  // tooltip then holds the whole.
  void set_status_text(const QString& text);
  // Panel 2 leads with `text` for a while (ten seconds), before the count.
  void show_status_note(const QString& text);
  void popup_at_pointer(QMenu* menu);
  void show_load_problems();

  EngineCatalogue engines_;
  std::string settings_file_;
  std::string proxy_;
  bool demo_ = false;
  std::vector<std::string> load_problems_;  // until the window first shows
  QString instance_name_;
  bool refused_by_guard_ = false;
  bool searches_ready_ = false;  // set by the last creation step
  bool hint_shown_ = false;

  QStatusBar* status_bar_ = nullptr;
  QLabel* panels_[3] = {};
  QString status_text_;  // panel 2's whole text
  QString status_note_;  // what panel 2 leads with for now
  QTimer* status_note_timer_ = nullptr;
  QTimer* count_timer_ = nullptr;
  QToolButton* delete_button_ = nullptr;
  QTabWidget* tab_control_ = nullptr;
  QLabel* welcome_ = nullptr;
  ResultListView* template_list_ = nullptr;
  QComboBox* engine_box_ = nullptr;
  QPushButton* stop_button_ = nullptr;
  QLineEdit* search_box_ = nullptr;
  QCompleter* completer_ = nullptr;
  QStringListModel* history_model_ = nullptr;
  QPushButton* start_button_ = nullptr;
  QLabel* label1_ = nullptr;
  QMenu* list_menu_ = nullptr;
  QMenu* tray_menu_shown_ = nullptr;
  QMenu* tray_menu_hidden_ = nullptr;
  QMenu* engine_menu_ = nullptr;
  QPointer<EngineSettingsDialog> settings_dialog_;
  QSystemTrayIcon* tray_ = nullptr;
  OnlineNotice* notice_ = nullptr;

  SearchTabs* tabs_ = nullptr;
  ListCommands* commands_ = nullptr;
  ColumnSorter* sorter_ = nullptr;
  SearchController search_;
  // Declared after search_: it goes first, and its last reports to the
  // controller are dropped with it.
  std::string library_path_;
  std::unique_ptr<LibraryWriter> library_writer_;
  bool library_search_running_ = false;
  bool library_failure_shown_ = false;
  SearchHistory history_;
  QPointer<ResultListView> search_list_;  // the running search's list
  // Children of the window. The checker of swarm_checks_ ends first in the
  // destructor, so that no result comes back to a window being taken apart.
  SwarmCheckController* swarm_checks_ = nullptr;
  SendMenuController* send_menu_ = nullptr;
};

}  // namespace korvane

#endif  // KORVANE_APP_MAIN_WINDOW_H_
