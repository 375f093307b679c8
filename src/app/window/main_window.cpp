/*
 * The main search window lays out its controls at fixed positions and builds the list, tray and
 * engine menus. It wires a SearchController, a SwarmCheckController, list commands and an online
 * notice to those controls. start_search reads the engine box and opens a result tab for a web
 * search or a local-library query; on_search_finished or the library watcher re-enables the inputs
 * and emits search_state_changed. A 300 ms timer and several signals call result_count_tick, which
 * rebuilds the status bar from the selected tab's list, its engine health and any timed note. The
 * constructor's order matters: build_controls creates tabs_ before the swarm checker needs it,
 * build_menus creates send_menu_, and run_creation_steps comes last.
 */
#include "app/window/main_window.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QCursor>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStringListModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "app/base/app_theme.h"
#include "app/base/enciphered_text.h"
#include "app/base/line_edit_menu.h"
#include "app/base/notice_box.h"
#include "app/base/pictures.h"
#include "app/results/column_sorter.h"
#include "app/results/status_texts.h"
#include "app/settings/client_settings_dialog.h"
#include "app/settings/engine_settings_dialog.h"
#include "app/update/online_notice.h"
#include "app/window/after_library_writes.h"
#include "app/window/instance_guard.h"
#include "library/result_library.h"

namespace korvane {
namespace {

// Panels 0 and 1 of the status bar get these fixed widths; for panel 2 the value is only a
// maximum, since it stretches.
constexpr int kPanelWidths[3] = {150, 250, 500};
// Interval of count_timer_, which refreshes the status bar through result_count_tick.
constexpr int kCountTickMs = 300;
// How long a note (an export done) leads panel 2.
constexpr int kStatusNoteMs = 10000;
// The status bar's left edge inside the window; build_status_bar places it 4 px above the bottom
// edge.
constexpr int kStatusBarX = 3;
constexpr int kStatusBarHeight = 20;
// The engine box grows from its design width to fit the longest label, up to
// a cap; the search box to its right gives up what it takes.
constexpr int kEngineBoxLeft = 48;
// Lower bound of the clamp in fit_engine_box, so a short label never shrinks the box below this.
constexpr int kEngineBoxWidth = 72;
// Upper bound of that clamp; longer labels still show whole in the popup list.
constexpr int kEngineBoxMaxWidth = 200;
// Space between the engine box's right edge and the search box's left edge.
constexpr int kSearchBoxGap = 8;
// Fixed right edge of the search box. With a size hint of 100, the box is 100 wide, search_left is
// 48+100+8 = 156 and the search box is 436 wide; a hint of 60 is clamped to 72, which gives a
// width of 464.
constexpr int kSearchBoxRight = 592;
// Grey used for the hint text while hint_shown_ is set.
const QColor kHintColour(192, 192, 192);

// With a null parent the label has no owner until it is placed somewhere; welcome_ becomes owned
// when addTab takes it.
QLabel* make_label(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromUtf8(name));
  return label;
}

// Only the Text role changes, so the box's other colours and the theme tint stay as they are.
void set_text_colour(QLineEdit* box, const QColor& colour) {
  QPalette palette = box->palette();
  palette.setColor(QPalette::Text, colour);
  box->setPalette(palette);
}

}  // namespace

// %1 is the engine's label; %2 and %3 are the texts of the dialog button and of the menu item that
// open engine settings.
QString engine_not_set_up_message(const QString& engine_label) {
  return QStringLiteral(
             "%1的站点还没有设置，无法搜索。\r\n\r\n"
             "请点“%2”填写它的主机（以后也可右键点击引擎框或托盘图标，选“%3”）；\r\n"
             "想先试用本程序，可运行 korvane --demo。")
      .arg(engine_label, QString::fromUtf8(kOpenEngineSettingsText),
           QString::fromUtf8(kEngineSettingsText));
}

// Each problem goes on its own bulleted line under the heading; the caller only calls this when
// the list is not empty.
QString load_problems_message(const std::vector<std::string>& problems) {
  QString text = QStringLiteral("以下引擎定义或设置无法使用，已略过：\n");
  for (const std::string& problem : problems) {
    text += QStringLiteral("\n· ") + QString::fromStdString(problem);
  }
  return text;
}

// Steps that use tabs_, send_menu_ or notice_ must come after the step that creates them.
MainWindow::MainWindow(EngineCatalogue engines, EngineSetup setup, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      engines_(std::move(engines)),
      settings_file_(std::move(setup.settings_file)),
      proxy_(std::move(setup.proxy)),
      demo_(setup.demo),
      load_problems_(std::move(setup.problems)),
      library_path_(std::move(setup.library.path)),
      history_(default_history_file()) {
  setObjectName(QStringLiteral("主窗口"));
  setWindowTitle(QStringLiteral("KorvaneBT资源搜索器 V") + QString::fromUtf8(kProgramVersion));
  setWindowIcon(program_icon());
  // The window cannot be resized, so every child geometry below is an absolute position inside
  // kWidth by kHeight.
  setFixedSize(kWidth, kHeight);
  // The fetcher carries the proxy; set_proxy builds a new one whenever the proxy changes.
  search_.set_fetcher(web_page_fetcher(proxy_));
  search_.set_host_memory_file(std::move(setup.host_memory_file));
  // Without a writer, searches do not store rows, but the library entry in the engine box stays as
  // long as a path is set, because queries open the file themselves.
  if (!library_path_.empty() && setup.library.write) open_library_writer(setup.library.max_rows);
  build_controls();
  // The checker needs tabs_ from build_controls and must exist before build_menus connects
  // list-menu actions to it.
  swarm_checks_ = new SwarmCheckController(*tabs_, std::move(setup.swarm), setup.swarm_rows, this);
  swarm_checks_->set_library(library_path_, library_writer_.get());
  swarm_checks_->set_proxy(proxy_);
  connect(swarm_checks_, &SwarmCheckController::status_note, this, &MainWindow::show_status_note);
  build_menus();
  // send_menu_ only exists once build_menus has run.
  send_menu_->set_clients(std::move(setup.clients), std::move(setup.default_client));
  connect(&search_, &SearchController::finished, this, &MainWindow::on_search_finished);
  connect(&search_, &SearchController::page_capped, this, &MainWindow::on_page_capped);
  // run_creation_steps calls notice_->start, so the notice must be created first.
  notice_ = new OnlineNotice(*this, std::move(setup.notice), this);
  // The update path ends the program as closing the window does, with the
  // tray icon gone first.
  connect(notice_, &OnlineNotice::end_program, this, [this] {
    if (tray_ != nullptr) tray_->hide();
    close();
  });
  // Runs last, because it uses the search box, the tray menus and notice_.
  run_creation_steps();
}

MainWindow::~MainWindow() {
  // The checker's thread reports to this window's lists: it ends first
  // (within 2 s).
  swarm_checks_->shut_down();
  // Any web search still running is cancelled as the window goes away.
  search_.cancel();
}

// There are three outcomes: a read-only library adds a problem line and leaves no writer; a
// writable one becomes the writer handed to search_ with its row cap; a failed open adds its
// message as a problem. show_load_problems reports these lines on the first show.
void MainWindow::open_library_writer(long long max_rows) {
  std::unique_ptr<ResultLibrary> library;
  const Status opened = ResultLibrary::open(library_path_, &library);
  if (opened && library->read_only()) {
    load_problems_.push_back(library->read_only_text() + "；搜索结果不会存入本地库");
  } else if (opened) {
    library_writer_ = std::make_unique<LibraryWriter>(std::move(library));
    search_.set_library(library_writer_.get(), max_rows);
  } else {
    load_problems_.push_back(opened.message() + "；搜索结果不会存入本地库");
  }
}

// fit_engine_box needs both the engine box and the search box, so it runs after both exist. The
// explicit tab order makes creation order irrelevant to keyboard focus.
void MainWindow::build_controls() {
  build_status_bar();
  build_timers();
  build_tab_control();
  build_engine_box();

  stop_button_ = new QPushButton(QStringLiteral("停止搜索"), this);
  stop_button_->setObjectName(QStringLiteral("按钮_停止搜索"));
  stop_button_->setGeometry(704, 18, 80, 32);
  stop_button_->setEnabled(false);
  connect(stop_button_, &QPushButton::clicked, this, &MainWindow::stop_search);

  build_search_box();

  start_button_ = new QPushButton(QStringLiteral("开始搜索"), this);
  start_button_->setObjectName(QStringLiteral("按钮_开始搜索"));
  start_button_->setGeometry(603, 18, 80, 32);
  connect(start_button_, &QPushButton::clicked, this, &MainWindow::start_search);
  fit_engine_box();

  // Created but kept hidden; nothing here shows it.
  label1_ = make_label(this, "标签1", QStringLiteral("多线程"));
  label1_->setGeometry(0, 0, 80, 24);
  label1_->hide();

  setTabOrder(engine_box_, search_box_);
  setTabOrder(search_box_, start_button_);
  setTabOrder(start_button_, stop_button_);
  // The window itself takes focus only by click; the search box's Return handler hands focus back
  // to it.
  setFocusPolicy(Qt::ClickFocus);
}

// The count timer starts at once and never stops, so the status bar is refreshed throughout the
// window's life.
void MainWindow::build_timers() {
  count_timer_ = new QTimer(this);
  count_timer_->setObjectName(QStringLiteral("时钟_统计项目结果"));
  count_timer_->setInterval(kCountTickMs);
  connect(count_timer_, &QTimer::timeout, this, &MainWindow::result_count_tick);
  count_timer_->start();
  status_note_timer_ = new QTimer(this);
  status_note_timer_->setSingleShot(true);
  status_note_timer_->setInterval(kStatusNoteMs);
  // When the note expires, the status bar is refreshed at once instead of waiting for the next 300
  // ms tick.
  connect(status_note_timer_, &QTimer::timeout, this, [this] {
    status_note_.clear();
    result_count_tick();
  });
}

// Item order is each engine, then the all-engines entry only when there are two or more engines,
// then the library entry when a path is set. all_engines_index and library_index compute the same
// positions.
void MainWindow::build_engine_box() {
  engine_box_ = new QComboBox(this);
  engine_box_->setObjectName(QStringLiteral("组合框_引擎"));
  engine_box_->setEditable(false);
  for (const SearchEngine& engine : engines_) {
    engine_box_->addItem(QString::fromStdString(engine.label));
  }
  if (engines_.size() > 1) engine_box_->addItem(QString::fromUtf8(kAllEnginesText));
  if (!library_path_.empty()) engine_box_->addItem(QString::fromUtf8(kLibraryText));
  engine_box_->setCurrentIndex(0);
  engine_box_->setContextMenuPolicy(Qt::CustomContextMenu);
  // engine_menu_ is built later in build_tray_menus; this lambda only runs on a right-click after
  // construction.
  connect(engine_box_, &QComboBox::customContextMenuRequested, this,
          [this](const QPoint& at) { engine_menu_->popup(engine_box_->mapToGlobal(at)); });
}

// The event filter removes the grey hint; Return starts a search and moves focus off the box.
void MainWindow::build_search_box() {
  search_box_ = new QLineEdit(this);
  search_box_->setObjectName(QStringLiteral("编辑框_搜索内容"));
  search_box_->installEventFilter(this);
  connect(search_box_, &QLineEdit::returnPressed, this, [this] {
    start_search();
    setFocus(Qt::OtherFocusReason);
  });
  // The model is a copy of the history's keywords; every change to history_ is followed by
  // setStringList to keep the completer in step.
  history_model_ = new QStringListModel(history_.keywords(), this);
  completer_ = new QCompleter(history_model_, this);
  completer_->setObjectName(QStringLiteral("自动完成_搜索历史"));
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  // Matching is by substring and ignores case, so typing "abc" also offers "XabcY".
  completer_->setFilterMode(Qt::MatchContains);
  completer_->setCompletionMode(QCompleter::PopupCompletion);
  completer_->setMaxVisibleItems(12);
  search_box_->setCompleter(completer_);
  search_box_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(search_box_, &QLineEdit::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu* menu = make_search_box_menu();
    // A fresh menu is built for each request and deleted on close, so the clear-history item
    // reflects the current history.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(search_box_->mapToGlobal(at));
  });
}

// The engine box is sized to its contents within the clamp, and the search box takes the space
// that is left up to kSearchBoxRight.
void MainWindow::fit_engine_box() {
  const int width =
      std::clamp(engine_box_->sizeHint().width(), kEngineBoxWidth, kEngineBoxMaxWidth);
  engine_box_->setGeometry(kEngineBoxLeft, 24, width, 20);
  const int search_left = kEngineBoxLeft + width + kSearchBoxGap;
  search_box_->setGeometry(search_left, 18, kSearchBoxRight - search_left, 32);
  // A label longer than the capped box still shows whole in the list.
  QAbstractItemView* view = engine_box_->view();
  int widest = 0;
  for (int i = 0; i < engine_box_->count(); ++i) {
    widest = std::max(widest, view->fontMetrics().horizontalAdvance(engine_box_->itemText(i)));
  }
  // The popup is at least as wide as the box, and wide enough for the longest label plus 32 px of
  // margin.
  view->setMinimumWidth(std::max(width, widest + 32));
}

void MainWindow::build_status_bar() {
  status_bar_ = new QStatusBar(this);
  status_bar_->setObjectName(QStringLiteral("状态条1"));
  // Docked at the bottom edge, where a status bar sits, rather than over the
  // search controls.
  status_bar_->setGeometry(kStatusBarX, kHeight - kStatusBarHeight - 4, 851, kStatusBarHeight);
  status_bar_->setSizeGripEnabled(false);

  // Panel 0 is a container that holds an icon and a text label; panels_[0] is that label, not the
  // container.
  auto* first = new QWidget(status_bar_);
  first->setFixedWidth(kPanelWidths[0]);
  auto* first_layout = new QHBoxLayout(first);
  first_layout->setContentsMargins(2, 0, 2, 0);
  first_layout->setSpacing(4);
  auto* icon = new QLabel(first);
  icon->setPixmap(status_icon());
  first_layout->addWidget(icon);
  panels_[0] = new QLabel(QStringLiteral("服务器已连接"), first);
  first_layout->addWidget(panels_[0], 1);
  status_bar_->addWidget(first);

  panels_[1] = new QLabel(QStringLiteral("欢迎使用KorvaneBT资源搜索器"), status_bar_);
  panels_[1]->setFixedWidth(kPanelWidths[1]);
  status_bar_->addWidget(panels_[1]);
  panels_[2] = new QLabel(status_bar_);
  panels_[2]->setMinimumWidth(0);
  panels_[2]->setMaximumWidth(kPanelWidths[2]);
  // Stretch 1 lets panel 2 take the remaining width up to its maximum; set_status_text elides text
  // to that width.
  status_bar_->addWidget(panels_[2], 1);
  for (int i = 0; i < 3; ++i) panels_[i]->setObjectName(QStringLiteral("面板%1").arg(i));
}

// The delete button is created before the tab widget and raised after SearchTabs is set up, so it
// draws above the tab bar at the tab area's top left.
void MainWindow::build_tab_control() {
  delete_button_ = new QToolButton(this);
  delete_button_->setObjectName(QStringLiteral("图形按钮_删除子夹"));
  delete_button_->setGeometry(108, 63, 16, 16);
  delete_button_->setIcon(delete_tab_icon());
  delete_button_->setIconSize(QSize(16, 16));
  delete_button_->setAutoRaise(true);
  delete_button_->setFocusPolicy(Qt::NoFocus);
  delete_button_->setToolTip(QStringLiteral("删除当前子夹"));
  delete_button_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
  connect(delete_button_, &QToolButton::clicked, this, &MainWindow::delete_search_tab);

  tab_control_ = new QTabWidget(this);
  tab_control_->setObjectName(QStringLiteral("高级选择夹1"));
  tab_control_->setGeometry(48, 63, 752, 472);
  tab_control_->setDocumentMode(true);
  tab_control_->setUsesScrollButtons(true);
  tab_control_->tabBar()->setExpanding(false);
  tab_control_->tabBar()->setElideMode(Qt::ElideRight);
  QFont tab_font = cjk_font(12);
  // SimSun names go ahead of the families cjk_font supplies, so they are tried first.
  tab_font.setFamilies(QStringList{QStringLiteral("SimSun"), QStringLiteral("宋体")} +
                       tab_font.families());
  tab_font.setWeight(QFont::Normal);
  tab_control_->setFont(tab_font);

  // The welcome picture is always tab 0; Ctrl+W and result_count_tick treat index 0 as the tab
  // without a result list.
  welcome_ = make_label(nullptr, "图片框1", QString());
  welcome_->setPixmap(welcome_picture());
  welcome_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  tab_control_->addTab(welcome_, QStringLiteral("欢迎使用  "));
  tab_control_->setTabToolTip(0, QString::fromUtf8(kWelcomeTabTip));
  add_welcome_note();

  // A hidden list on the welcome page; it is never shown here.
  template_list_ = new ResultListView(welcome_);
  template_list_->setObjectName(QStringLiteral("超级列表框1"));
  template_list_->setGeometry(0, 0, ResultListView::kWidth, ResultListView::kHeight);
  template_list_->hide();

  tabs_ = new SearchTabs(tab_control_, delete_button_, this);
  delete_button_->raise();

  // A change of filter changes the shown count, so the status bar is refreshed.
  connect(tabs_, &SearchTabs::list_filter_changed, this, &MainWindow::result_count_tick);

  sorter_ = new ColumnSorter(this);
  // The sorter reports a model, not a list, so every registered list that shows that model gets
  // the sort indicator.
  connect(sorter_, &ColumnSorter::sorted, this,
          [this](ResultListModel* model, int column, bool ascending) {
            for (ResultListView* list : tabs_->list_registry()) {
              if (list->result_model() == model) list->show_sort_indicator(column, ascending);
            }
          });
  connect(tabs_, &SearchTabs::list_header_clicked, this, [this](int column) {
    // The selected tab is recorded first so that selected_list answers for the tab whose header
    // was clicked.
    tabs_->record_selected_tab();
    if (ResultListView* list = tabs_->selected_list()) {
      sorter_->header_clicked(list->result_model(), column);
    }
  });
}

// A styled label at a fixed spot on the welcome picture, telling users to set up an engine's host
// first.
void MainWindow::add_welcome_note() {
  // In the free band of the picture between its last step and its footnote.
  QLabel* note = make_label(
      welcome_, "标签_欢迎说明",
      QStringLiteral("引擎要先设置站点：右键点击引擎框，选“%1”填写主机；想先试用，请运行 "
                     "korvane --demo")
          .arg(QString::fromUtf8(kEngineSettingsText)));
  note->setGeometry(70, 388, 680, 24);
  note->setStyleSheet(QStringLiteral("color: #1f4f8f; background: transparent;"));
}

// The list menu comes first: it creates commands_ and send_menu_, which the tray menus connect to.
void MainWindow::build_menus() {
  build_list_menu();

  auto* find_filter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
  connect(find_filter, &QShortcut::activated, this, &MainWindow::focus_filter_line);
  auto* close_tab = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
  connect(close_tab, &QShortcut::activated, this, [this] {
    if (tab_control_->currentIndex() >= 1) delete_search_tab();  // never the welcome tab
  });

  build_tray_menus();
}

// Builds the right-click menu for result lists; the actions go to ListCommands and the swarm
// checker.
void MainWindow::build_list_menu() {
  list_menu_ = new QMenu(QStringLiteral("菜单"), this);
  list_menu_->setObjectName(QStringLiteral("菜单"));
  // ListCommands acts on the tabs' selected list and pops up list_menu_.
  commands_ = new ListCommands(*tabs_, list_menu_, this, this);
  connect(list_menu_->addAction(QStringLiteral("下载")), &QAction::triggered, commands_,
          &ListCommands::download);
  QMenu* send_to = list_menu_->addMenu(QStringLiteral("发送到"));
  send_to->setObjectName(QStringLiteral("菜单_发送到"));
  send_menu_ = new SendMenuController(*commands_, send_to, settings_file_, this);
  QAction* copy_link = list_menu_->addAction(QStringLiteral("复制链接"));
  connect(copy_link, &QAction::triggered, commands_, &ListCommands::copy_link);
  // Shown beside the item; it works from the keyboard in a list itself
  // (list_copy_requested) and while the menu is open.
  copy_link->setShortcut(QKeySequence::Copy);
  // With WidgetShortcut the key sequence is not a window-wide shortcut; the lists raise
  // list_copy_requested for it instead.
  copy_link->setShortcutContext(Qt::WidgetShortcut);
  connect(list_menu_->addAction(QStringLiteral("复制整行")), &QAction::triggered, commands_,
          &ListCommands::copy_row);
  list_menu_->addSeparator();
  connect(list_menu_->addAction(QString::fromUtf8(kExportListText)), &QAction::triggered, commands_,
          &ListCommands::export_list);
  connect(tabs_, &SearchTabs::list_context_menu_requested, commands_,
          &ListCommands::on_context_menu);
  list_menu_->addSeparator();
  connect(list_menu_->addAction(QString::fromUtf8(kCheckSwarmText)), &QAction::triggered,
          swarm_checks_, &SwarmCheckController::check_selected_rows);
  connect(list_menu_->addAction(QString::fromUtf8(kSwarmDetailsText)), &QAction::triggered,
          swarm_checks_, &SwarmCheckController::open_details);
  connect(tabs_, &SearchTabs::list_row_double_clicked, swarm_checks_,
          &SwarmCheckController::open_details_of_row);
  // Notes from list commands, such as a finished export, lead panel 2 for kStatusNoteMs.
  connect(commands_, &ListCommands::status_note, this, &MainWindow::show_status_note);
  connect(tabs_, &SearchTabs::list_copy_requested, commands_, &ListCommands::copy_link);
}

// The tray icon's menus (菜单1 while the window shows, 菜单2 while it is
// hidden) and the engine box's.
void MainWindow::build_tray_menus() {
  tray_menu_shown_ = new QMenu(QStringLiteral("菜单1"), this);
  tray_menu_shown_->setObjectName(QStringLiteral("菜单1"));
  // Hide must stay the first action of this menu: add_tray_icon disables actions().front() when
  // there is no tray.
  QAction* hide_action = tray_menu_shown_->addAction(QStringLiteral("隐藏"));
  connect(hide_action, &QAction::triggered, this, &QWidget::hide);
  connect(tray_menu_shown_->addAction(QString::fromUtf8(kEngineSettingsText)), &QAction::triggered,
          this, &MainWindow::open_engine_settings);
  connect(tray_menu_shown_->addAction(QString::fromUtf8(kClientSettingsText)), &QAction::triggered,
          send_menu_, &SendMenuController::open_client_settings);
  connect(tray_menu_shown_->addAction(QStringLiteral("退出")), &QAction::triggered, this,
          &QWidget::close);

  // Same items as the menu above, with Show in place of Hide, for use while the window is hidden.
  tray_menu_hidden_ = new QMenu(QStringLiteral("菜单2"), this);
  tray_menu_hidden_->setObjectName(QStringLiteral("菜单2"));
  connect(tray_menu_hidden_->addAction(QStringLiteral("显示")), &QAction::triggered, this,
          &QWidget::show);
  connect(tray_menu_hidden_->addAction(QString::fromUtf8(kEngineSettingsText)), &QAction::triggered,
          this, &MainWindow::open_engine_settings);
  connect(tray_menu_hidden_->addAction(QString::fromUtf8(kClientSettingsText)), &QAction::triggered,
          send_menu_, &SendMenuController::open_client_settings);
  connect(tray_menu_hidden_->addAction(QStringLiteral("退出")), &QAction::triggered, this,
          &QWidget::close);

  engine_menu_ = new QMenu(QStringLiteral("菜单_引擎"), this);
  engine_menu_->setObjectName(QStringLiteral("菜单_引擎"));
  connect(engine_menu_->addAction(QString::fromUtf8(kEngineSettingsText)), &QAction::triggered,
          this, &MainWindow::open_engine_settings);
  connect(engine_menu_->addAction(QString::fromUtf8(kClientSettingsText)), &QAction::triggered,
          send_menu_, &SendMenuController::open_client_settings);
}

// The standard line-edit menu plus a clear-history item, which is disabled while there is no
// history.
QMenu* MainWindow::make_search_box_menu() {
  QMenu* menu = make_line_edit_menu(search_box_);
  menu->setObjectName(QStringLiteral("菜单_搜索框"));
  menu->addSeparator();
  QAction* clear = menu->addAction(QString::fromUtf8(kClearHistoryText));
  clear->setEnabled(!history_.keywords().isEmpty());
  connect(clear, &QAction::triggered, this, &MainWindow::clear_search_history);
  return menu;
}

// If the selected tab has no list or no filter line, as on the welcome tab, nothing happens.
void MainWindow::focus_filter_line() {
  tabs_->record_selected_tab();
  if (QLineEdit* filter = tabs_->filter_line_of(tabs_->selected_list())) {
    filter->setFocus(Qt::ShortcutFocusReason);
    filter->selectAll();
  }
}

// Empties the stored history and the completer's list together.
void MainWindow::clear_search_history() {
  history_.clear();
  history_model_->setStringList(history_.keywords());
}

// Only one dialog exists at a time; a second request raises it. search_state_changed lets it
// follow whether a search runs.
EngineSettingsDialog* MainWindow::open_engine_settings() {
  if (!settings_dialog_) {
    settings_dialog_ = new EngineSettingsDialog(*this, this);
    connect(this, &MainWindow::search_state_changed, settings_dialog_,
            &EngineSettingsDialog::update_save_state);
    settings_dialog_->setAttribute(Qt::WA_DeleteOnClose);
    // A closed dialog is on its way out: the next opening makes a new one.
    connect(settings_dialog_, &QDialog::finished, this, [this] { settings_dialog_ = nullptr; });
  }
  settings_dialog_->show();
  settings_dialog_->raise();
  settings_dialog_->activateWindow();
  return settings_dialog_;
}

// Asks the user; on yes, opens the settings dialog with the given engine selected.
void MainWindow::offer_engine_settings(const QString& engine_label, int engine) {
  if (ask_yes_no(this, engine_not_set_up_message(engine_label),
                 QString::fromUtf8(kOpenEngineSettingsText), QStringLiteral("关闭"))) {
    open_engine_settings()->select_engine(engine);
  }
}

// Refused while a web search runs or when index is not an engine. For example, index ==
// engines_.size() is the all-engines entry, so it returns false.
bool MainWindow::set_engine_host(int index, const std::string& host) {
  if (search_.running() || index < 0 || index >= static_cast<int>(engines_.size())) return false;
  set_user_host(engines_[index], host);
  return true;
}

// Both the search fetcher and the swarm checker receive the new proxy; a search already running is
// not touched here.
void MainWindow::set_proxy(const std::string& proxy) {
  proxy_ = proxy;
  search_.set_fetcher(web_page_fetcher(proxy_));
  swarm_checks_->set_proxy(proxy_);
}

// The creation steps; their order is fixed. A second copy of this version
// stops before it has a tray icon. The tray icon's tip keeps the first
// title, before the notice check sets the final one. The notice check only
// starts its request; its outcome comes later, while the window works.
void MainWindow::run_creation_steps() {
  const QString version = QString::fromUtf8(kProgramVersion);
  // The name joins a fixed prefix and the version, so the guard and listener only match copies of
  // the same version.
  instance_name_ = QString::fromStdString(decipher(ciphered::kInstanceNamePrefix)) + version;
  if (!single_instance_guard(instance_name_)) {
    // searches_ready_ stays false here, so a refused copy never starts a search.
    refused_by_guard_ = true;
    // The user started the program to see it: the copy that runs shows
    // itself. One of an older build does not listen, and is left as it is.
    ask_running_copy_to_show(instance_name_);
    return;
  }
  // Later copies that are refused ask this listener to bring the window to the front.
  auto* listener = new InstanceListener(instance_name_, this);
  connect(listener, &InstanceListener::show_requested, this, &MainWindow::show_in_front);
  add_tray_icon();
  // 230/255 is about 90 % opacity.
  setWindowOpacity(230.0 / 255.0);
  tint_theme(*this, -20, 0, 0);
  show_search_hint();
  // Started after add_tray_icon, so the tray tip keeps the first title.
  notice_->start(version);
  // Rows are appended on this thread only, so searches need no lock of
  // their own; they are taken from here on.
  searches_ready_ = true;
}

// Creates the tray icon when a tray exists, or else disables the Hide item.
void MainWindow::add_tray_icon() {
  // Without a tray the window could not be brought back once hidden, so
  // hiding is not offered.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_menu_shown_->actions().front()->setEnabled(false);
    return;
  }
  tray_ = new QSystemTrayIcon(program_icon(), this);
  tray_->setObjectName(QStringLiteral("托盘图标"));
  // The title at this moment is copied; a later title change does not reach the tip.
  tray_->setToolTip(windowTitle());
  connect(tray_, &QSystemTrayIcon::activated, this, &MainWindow::on_tray_activated);
  tray_->show();
}

// Fills the search box with a grey hint; hint_shown_ makes start_search and eventFilter treat the
// text as empty.
void MainWindow::show_search_hint() {
  set_text_colour(search_box_, kHintColour);
  search_box_->setText(QString::fromStdString(decipher(ciphered::kSearchHint)));
  hint_shown_ = true;
}

// Black text and an empty box; hint_shown_ is cleared so later events leave the text alone.
void MainWindow::clear_search_hint() {
  set_text_colour(search_box_, Qt::black);
  search_box_->clear();
  hint_shown_ = false;
}

namespace {

// Whether `event` in the search box puts text into it: a printable key, a
// paste, or text committed by an input method.
bool replaces_hint(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    return key->matches(QKeySequence::Paste) ||
           (!key->text().isEmpty() && key->text().front().isPrint());
  }
  if (event->type() == QEvent::InputMethod) {
    return !static_cast<QInputMethodEvent*>(event)->commitString().isEmpty();
  }
  return false;
}

}  // namespace

// The event is still passed on after the hint is cleared, so the key or paste that cleared it
// lands in the now empty box.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only the grey hint goes: a keyword the user typed stays whatever is clicked.
  if (watched == search_box_ && hint_shown_) {
    const bool left_press = event->type() == QEvent::MouseButtonPress &&
                            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    // Typing or pasting replaces the hint rather than extending it.
    if (left_press || replaces_hint(event)) clear_search_hint();
  }
  return QWidget::eventFilter(watched, event);
}

// Starts a search for the box's keyword, either on the engines picked in the engine box or in the
// local library.
void MainWindow::start_search() {
  // Ignored before run_creation_steps finishes and while a web or library search runs.
  if (!searches_ready_ || search_.running() || library_search_running_) return;
  const QString keyword = search_box_->text();
  // Checking hint_shown_ stops the grey hint itself from being searched.
  if (keyword.isEmpty() || keyword == QString::fromUtf8(kNoKeywordText) || hint_shown_) {
    show_notice(this, QString::fromUtf8(kNoKeywordMessage));
    return;
  }
  const int index = engine_box_->currentIndex();
  // The index >= 0 test matters because library_index returns -1 when there is no library, and
  // currentIndex is -1 on an empty box.
  if (index >= 0 && index == library_index()) {
    history_.add(keyword);
    history_model_->setStringList(history_.keywords());
    open_library_tab(keyword);
    return;
  }
  const bool all = index >= 0 && index == all_engines_index();
  std::vector<SearchEngine> chosen;
  QStringList skipped;
  if (all) {
    // The engines whose site is not set up are left out, and said so.
    for (const SearchEngine& engine : engines_) {
      if (is_placeholder_host(engine.host)) {
        skipped.push_back(QString::fromStdString(engine.label));
      } else {
        chosen.push_back(engine);
      }
    }
  } else if (index >= 0 && index < static_cast<int>(engines_.size())) {
    if (!is_placeholder_host(engines_[index].host)) chosen.push_back(engines_[index]);
  } else {
    return;
  }
  if (chosen.empty()) {
    // The engine to set up: the one chosen, or the first of all of them.
    offer_engine_settings(engine_box_->currentText(), all ? 0 : index);
    return;
  }
  history_.add(keyword);
  history_model_->setStringList(history_.keywords());
  // The stop button is enabled here because set_inputs_enabled(false) leaves it as it is.
  stop_button_->setEnabled(true);
  open_search_tab(keyword, chosen, all, skipped);
}

// The entry right after the engines; with one engine or none there is no such entry and -1 is
// returned.
int MainWindow::all_engines_index() const {
  return engines_.size() > 1 ? static_cast<int>(engines_.size()) : -1;
}

// Three engines put it at 4 (after the all entry at 3); one engine puts it at 1; no path gives -1.
int MainWindow::library_index() const {
  if (library_path_.empty()) return -1;
  return static_cast<int>(engines_.size()) + (engines_.size() > 1 ? 1 : 0);
}

namespace {

// Carries the open/search status and the rows from the pool thread back to the watcher on the UI
// thread.
struct LibraryAnswer {
  Status status;
  ResultTable rows;
};

}  // namespace

// Opens a result tab for a library query, runs the query off the UI thread, and fills the tab when
// the answer arrives.
void MainWindow::open_library_tab(const QString& keyword) {
  swarm_checks_->cancel();
  ResultListView* list = tabs_->add_search_tab(keyword, QString::fromUtf8(kLibraryText));
  set_inputs_enabled(false);
  library_search_running_ = true;
  Q_EMIT search_state_changed(true);
  auto* watcher = new QFutureWatcher<LibraryAnswer>(this);
  // QPointer lets the handler notice that the list was deleted before the answer came back; the
  // inputs are restored either way.
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, list = QPointer(list)] {
    const LibraryAnswer answer = watcher->result();
    watcher->deleteLater();
    library_search_running_ = false;
    set_inputs_enabled(true);
    Q_EMIT search_state_changed(false);
    if (!list) return;
    // A failed query or one without rows closes its tab and explains why in a notice.
    if (!answer.status || answer.rows.empty()) {
      tabs_->remove_tab_of(list);
      show_notice(this, answer.status ? QStringLiteral("本地库中没有找到相关的结果")
                                      : QString::fromStdString(answer.status.message()));
      return;
    }
    std::vector<std::string> labels;
    for (const SearchEngine& engine : engines_) labels.push_back(engine.label);
    // The model is reset with every engine's label before the rows go in.
    list->result_model()->reset(std::move(labels));
    list->result_model()->append_rows(answer.rows);
    swarm_checks_->show_kept_checks(list);
    swarm_checks_->check_first_rows(list);
    result_count_tick();
  });
  // The worker opens its own ResultLibrary from the path, separate from the writer's, and searches
  // it on a pool thread.
  auto query = [watcher, path = library_path_, keyword = keyword.toStdString()] {
    watcher->setFuture(QtConcurrent::run([path, keyword] {
      LibraryAnswer answer;
      std::unique_ptr<ResultLibrary> library;
      answer.status = ResultLibrary::open(path, &library);
      if (answer.status) answer.status = library->search(keyword, &answer.rows);
      return answer;
    }));
  };
  // The rows of the last search may still be on their way to the file.
  after_library_writes(library_writer_.get(), this, query);
  result_count_tick();
}

// The tab is named after all engines or after the single chosen engine. search_list_ records it
// for page-cap notes, status ticks and on_search_finished.
void MainWindow::open_search_tab(const QString& keyword, const std::vector<SearchEngine>& chosen,
                                 bool all, const QStringList& skipped) {
  const QString source =
      all ? QString::fromUtf8(kAllEnginesText) : QString::fromStdString(chosen.front().label);
  swarm_checks_->cancel();
  ResultListView* list = tabs_->add_search_tab(keyword, source);
  list->set_skipped_engines(skipped);
  set_inputs_enabled(false);
  search_list_ = list;
  search_.start(chosen, keyword.toStdString(), list->result_model(), all);
  Q_EMIT search_state_changed(true);
  result_count_tick();
}

// Only asks the search to stop; the inputs come back when on_search_finished runs.
void MainWindow::stop_search() {
  stop_button_->setEnabled(false);
  search_.stop();
}

// Enabling resets the stop button to disabled; disabling leaves it to the caller.
void MainWindow::set_inputs_enabled(bool enabled) {
  if (enabled) {
    search_box_->setEnabled(true);
    start_button_->setEnabled(true);
    engine_box_->setEnabled(true);
    stop_button_->setEnabled(false);
  } else {
    start_button_->setEnabled(false);
    search_box_->setEnabled(false);
    engine_box_->setEnabled(false);
  }
}

// A library write failure is reported only once for the window's lifetime.
void MainWindow::on_search_finished(SearchOutcome outcome) {
  set_inputs_enabled(true);
  if (library_writer_ != nullptr && !library_failure_shown_) {
    if (const Status written = library_writer_->status(); !written) {
      library_failure_shown_ = true;
      show_notice(this, QString::fromStdString(written.message() + "；之后的结果不再存入本地库"));
    }
  }
  Q_EMIT search_state_changed(false);
  ResultListView* list = search_list_;
  search_list_ = nullptr;
  // The final health is stored on the list and shown in its tab tooltip before the outcome is
  // handled.
  const std::vector<EngineHealth> health = search_.health();
  if (list != nullptr) {
    list->set_health(health);
    show_health_in_tab(list);
  }
  // With no hits, the message lists each engine's state and any engines that were skipped.
  if (outcome == SearchOutcome::kNoHits) {
    QString message = QString::fromStdString(no_rows_message(health, "\r\n\r\n"));
    if (list != nullptr && !list->skipped_engines().isEmpty()) {
      message += QStringLiteral("\r\n\r\n") + skipped_engines_text(list->skipped_engines());
    }
    tabs_->remove_tab_of(list);  // the search's own tab, whichever is selected
    show_notice(this, message);
  } else if (list != nullptr) {
    // A search written to the library had the checks kept for each page
    // handed on as the page was written.
    if (library_writer_ == nullptr) swarm_checks_->show_kept_checks(list);
    swarm_checks_->check_first_rows(list);
  }
  result_count_tick();
}

// Ignored when no web search owns a list.
void MainWindow::on_page_capped(const QString& engine_label, int wanted, int fetched) {
  if (!search_list_) return;
  // Named by its engine where several engines share the list.
  const bool several = search_list_->result_model()->lists_sources();
  search_list_->add_page_cap_note(
      page_cap_text(wanted, fetched, several ? engine_label : QString()));
}

// The tooltip is set only when the HTML changes, so the 300 ms tick does not reset a tooltip the
// user is reading.
void MainWindow::show_health_in_tab(ResultListView* list) {
  const int tab = tabs_->tab_of(list);
  if (tab < 0) return;
  const QString html = search_tab_heading_html(list->keyword(), list->source()) +
                       health_table_html(list->health(), list->skipped_engines());
  if (tab_control_->tabToolTip(tab) != html) tab_control_->setTabToolTip(tab, html);
}

// The full text is kept for panel_text; the panel shows it elided, and the tooltip holds the full
// text only when it was cut. Before layout, width is 0 and the text is shown whole.
void MainWindow::set_status_text(const QString& text) {
  status_text_ = text;
  const int width = panels_[2]->contentsRect().width();
  const QString shown =
      width > 0 ? panels_[2]->fontMetrics().elidedText(text, Qt::ElideRight, width) : text;
  panels_[2]->setText(shown);
  panels_[2]->setToolTip(shown == text ? QString() : text);
}

// A disabled start button means a web or library search is running, and tabs cannot be deleted
// then.
void MainWindow::delete_search_tab() {
  if (!start_button_->isEnabled()) {
    show_notice(this, QString::fromUtf8(kDeleteDuringSearchMessage));
    return;
  }
  tabs_->remove_tab(tab_control_->currentIndex());
}

// Rebuilds panels 1 and 2 from the selected tab's list; it is called by the timer and after every
// change that affects the counts.
void MainWindow::result_count_tick() {
  // The running search's list keeps up with its engines, whichever tab is selected.
  const bool running = search_.running() && search_list_;
  if (running) {
    search_list_->set_health(search_.health());
    show_health_in_tab(search_list_);
  }
  const int selected = tab_control_->currentIndex();
  panels_[1]->setText(QString::fromStdString(decipher(ciphered::kStatusLine)));
  // On the welcome tab there is no list, so panel 2 shows only the current note, which may be
  // empty.
  const ResultListView* list =
      selected == 0 ? nullptr : tabs_->list_of_tab(tabs_->current_tab_index());
  if (list == nullptr) {
    set_status_text(status_note_);
    return;
  }
  const int total = list->result_model()->rowCount();
  // With a filter active, the text gives the shown rows out of the total; otherwise just the
  // total.
  QString text = list->filter_model()->active()
                     ? filtered_count_text(list->shown_row_count(), total)
                     : result_count_text(total);
  if (!list->health().empty() || !list->skipped_engines().isEmpty()) {
    // Running and stopping states are shown only for the list whose search is running.
    const bool its_search_runs = running && list == search_list_;
    text += QStringLiteral("　") + health_status_text(list->health(), list->skipped_engines(),
                                                      its_search_runs,
                                                      its_search_runs && search_.stopping());
  }
  if (const int fresh = list->result_model()->new_row_count(); fresh > 0) {
    text += QStringLiteral("　%1 条新结果").arg(fresh);
  }
  for (const QString& note : list->page_cap_notes()) text += QStringLiteral("　") + note;
  // A note, while it lasts, leads the count text.
  set_status_text(status_note_.isEmpty() ? text : status_note_ + QStringLiteral("　") + text);
}

// Each new note restarts the timer, so it stays for the full kStatusNoteMs from its arrival.
void MainWindow::show_status_note(const QString& text) {
  status_note_ = text;
  status_note_timer_->start();
  result_count_tick();
}

// Panel 2 returns the unelided text; a panel outside 0 to 2 gives an empty string.
QString MainWindow::panel_text(int panel) const {
  if (panel == 2) return status_text_;
  return panel >= 0 && panel < 3 ? panels_[panel]->text() : QString();
}

// The 3 px offset keeps the menu from opening under the pointer.
void MainWindow::popup_at_pointer(QMenu* menu) { menu->popup(QCursor::pos() + QPoint(3, 3)); }

// Clears only the minimized flag, so other window state is kept.
void MainWindow::show_in_front() {
  show();
  setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}

// A click shows the window; a right-click opens the menu that matches whether the window is
// visible.
void MainWindow::on_tray_activated(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      show_in_front();
      break;
    case QSystemTrayIcon::Context:
      popup_at_pointer(isVisible() ? tray_menu_shown_ : tray_menu_hidden_);
      break;
    default:
      break;
  }
}

// Escape closes the window, which runs closeEvent.
void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// A zero timer defers the problem notice until after the window is on screen.
void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  tabs_->sync_tab_view();
  if (!load_problems_.empty()) {
    QTimer::singleShot(0, this, &MainWindow::show_load_problems);
  }
}

// The list is cleared before the notice, so a later show finds it empty.
void MainWindow::show_load_problems() {
  if (load_problems_.empty()) return;
  const QString text = load_problems_message(load_problems_);
  load_problems_.clear();  // shown once, however often the window shows again
  show_notice(this, text);
}

// The window hides first, then background work is stopped in turn: swarm checks, the settings
// dialog, client settings, sends and the search. Last, the tray icon is removed and closed is
// emitted.
void MainWindow::closeEvent(QCloseEvent* event) {
  hide();
  swarm_checks_->cancel();
  if (settings_dialog_) settings_dialog_->close();  // cancels a check in flight
  send_menu_->close_client_settings();              // waits for a test in flight
  send_menu_->cancel_sends();
  search_.cancel();
  if (tray_ != nullptr) tray_->hide();
  event->accept();
  Q_EMIT closed();
}

}  // namespace korvane

// The meta-object code beside the class, so that the static library links
// each class only where it is used.
#include "moc_main_window.cpp"
