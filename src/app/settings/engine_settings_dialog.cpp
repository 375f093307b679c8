/*
 * Shows the window's engine catalogue in a three-column table and edits the selected engine's
 * host, the searches' proxy and the swarm-check settings; it also runs a check of the selected
 * engine on an EngineCheckRun. Each save handler validates its box, writes the setting to the
 * settings file when one is known, and only then hands the value to the window, so a failed write
 * leaves the window unchanged. With no settings file, a change holds for this run only. Selecting
 * a row, done() and the destructor all go through cancel_check, so a check's result never lands
 * beside another engine or on a closed dialog. The check's callback, show_check_result, resets
 * check_, re-enables the button and emits check_finished.
 */
#include "app/settings/engine_settings_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/settings/settings_widgets.h"
#include "engine/engine_hosts.h"
#include "user/user_settings.h"
#include "web/web_address.h"

namespace korvane {
namespace {

// Column indexes of the engine table, in the order of the header labels set in build_engine_table.
enum Column { kLabelColumn, kHostColumn, kSourceColumn };

// A placeholder host is shown as kHostNotSetText, and mirrors_text's output follows the host; the
// test expects host example.org:8080 with two mirrors to read "example.org:8080（镜像
// b.example.org、c.example.net:81）".
QString host_cell_text(const SearchEngine& engine) {
  const QString host =
      is_placeholder_host(engine.host) ? QString::fromUtf8(kHostNotSetText) : qs(engine.host);
  return host + qs(mirrors_text(engine));
}

// kWorks is good, kUnreachable and kFailed are bad, and the remaining cases break out of the
// switch, so they and any unlisted value get kDoubtfulColour.
QColor verdict_colour(EngineVerdict verdict) {
  switch (verdict) {
    case EngineVerdict::kWorks:
      return kGoodColour;
    case EngineVerdict::kUnreachable:
    case EngineVerdict::kFailed:
      return kBadColour;
    case EngineVerdict::kRunning:
    case EngineVerdict::kNoHits:
    case EngineVerdict::kLayoutChanged:
    case EngineVerdict::kStopped:
      break;
  }
  return kDoubtfulColour;
}

}  // namespace

// build_controls must create table_ and the boxes before fill_engine_table runs. select_engine(0)
// fires itemSelectionChanged, which fills the host box for row 0 and does nothing on an empty
// catalogue. update_save_state then sets the save button for demo and search state.
EngineSettingsDialog::EngineSettingsDialog(EngineSettingsWindow& window, QWidget* parent)
    : QDialog(parent), window_(window) {
  setObjectName(QStringLiteral("对话框_引擎设置"));
  setWindowTitle(QStringLiteral("引擎设置"));
  build_controls();
  fill_engine_table();
  select_engine(0);
  update_save_state();
  resize(720, 600);
}

// Resets any running check before the dialog's widgets go away.
EngineSettingsDialog::~EngineSettingsDialog() { cancel_check(); }

void EngineSettingsDialog::build_controls() {
  auto* layout = new QVBoxLayout(this);

  // The note exists only under demo; an ordinary start creates no label of that name.
  if (window_.demo()) {
    // The hosts below are this run's loopback address: saved, they would
    // point the next ordinary start at a port nobody listens on.
    QLabel* note = make_label("标签_演示说明", this);
    note->setWordWrap(true);
    note->setText(QString::fromUtf8(kDemoHostsNote));
    set_colour(note, kDoubtfulColour);
    layout->addWidget(note);
  }
  build_engine_table(layout);
  layout->addWidget(build_engine_group(), 2);
  layout->addWidget(build_proxy_group());
  layout->addWidget(build_swarm_group());

  settings_file_label_ = make_label("标签_设置文件", this);
  // An empty settings path also makes every save handler skip its file write and say that the
  // change lasts only for this run.
  settings_file_label_->setText(
      window_.settings_file().empty()
          ? QStringLiteral(
                "找不到设置文件夹（HOME 与 XDG_CONFIG_HOME 都未设置）：改动只在本次运行中有效")
          : QStringLiteral("设置保存在 %1").arg(short_path(window_.settings_file())));
  layout->addWidget(settings_file_label_);

  auto* bottom = new QHBoxLayout;
  message_ = make_label("标签_设置消息", this);
  message_->setWordWrap(true);
  bottom->addWidget(message_, 1);
  auto* close_button = make_button(QStringLiteral("关闭"), "按钮_关闭", this);
  // reject goes through done(), which cancels a running check.
  connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
  bottom->addWidget(close_button);
  layout->addLayout(bottom);
}

void EngineSettingsDialog::build_engine_table(QVBoxLayout* layout) {
  auto* table_title = new QLabel(QStringLiteral("引擎（选中一行，可改它的主机或检查它）："), this);
  layout->addWidget(table_title);
  // The three columns follow Column. Cells are not editable because hosts change only through
  // host_box_ and save_host. Single row selection lets selected_engine read one row.
  table_ = new QTableWidget(0, 3, this);
  table_->setObjectName(QStringLiteral("表格_引擎"));
  table_->setHorizontalHeaderLabels(
      {QStringLiteral("引擎"), QStringLiteral("主机"), QStringLiteral("定义文件")});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setColumnWidth(kLabelColumn, 110);
  table_->setColumnWidth(kHostColumn, 200);
  table_->setMinimumHeight(150);
  // Every selection change clears the verdicts and cancels a check for the engine selected before.
  connect(table_, &QTableWidget::itemSelectionChanged, this,
          &EngineSettingsDialog::show_selected_engine);
  layout->addWidget(table_, 1);
}

QGroupBox* EngineSettingsDialog::build_engine_group() {
  auto* engine_group = new QGroupBox(QStringLiteral("所选引擎"), this);
  engine_group->setObjectName(QStringLiteral("分组框_所选引擎"));
  auto* grid = new QGridLayout(engine_group);
  // Enter in the box and the button both reach save_host, which repeats the demo and search checks
  // because Enter bypasses the disabled button.
  host_box_ =
      make_box("编辑框_主机", QStringLiteral("主机名[:端口]，如 example.org:8080"), engine_group);
  save_host_button_ = make_button(QStringLiteral("保存主机"), "按钮_保存主机", engine_group);
  grid->addWidget(new QLabel(QStringLiteral("主机："), engine_group), 0, 0);
  grid->addWidget(host_box_, 0, 1);
  grid->addWidget(save_host_button_, 0, 2);
  connect(host_box_, &QLineEdit::returnPressed, this, &EngineSettingsDialog::save_host);
  connect(save_host_button_, &QPushButton::clicked, this, &EngineSettingsDialog::save_host);

  word_box_ = make_box("编辑框_检查关键字", QStringLiteral("检查时搜索的词"), engine_group);
  // Starts with the default word; start_check puts it back if the box is emptied.
  word_box_->setText(QString::fromUtf8(kDefaultCheckWord));
  check_button_ = make_button(QStringLiteral("检查引擎"), "按钮_检查引擎", engine_group);
  grid->addWidget(new QLabel(QStringLiteral("检查关键字："), engine_group), 1, 0);
  grid->addWidget(word_box_, 1, 1);
  grid->addWidget(check_button_, 1, 2);
  // Enter and the button both start a check; start_check ignores a second start while check_ is
  // set, and the button stays disabled until the result or a cancel.
  connect(word_box_, &QLineEdit::returnPressed, this, &EngineSettingsDialog::start_check);
  connect(check_button_, &QPushButton::clicked, this, &EngineSettingsDialog::start_check);

  sample_verdict_ = make_label("标签_样本结论", engine_group);
  live_verdict_ = make_label("标签_检查结论", engine_group);
  QFont verdict_font = live_verdict_->font();
  verdict_font.setBold(true);
  live_verdict_->setFont(verdict_font);
  grid->addWidget(new QLabel(QStringLiteral("样本页："), engine_group), 2, 0);
  grid->addWidget(sample_verdict_, 2, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("在线检查："), engine_group), 3, 0);
  grid->addWidget(live_verdict_, 3, 1, 1, 2);
  // Read-only; show_check_result replaces its whole text with one line per finding.
  details_ = new QPlainTextEdit(engine_group);
  details_->setObjectName(QStringLiteral("编辑框_检查详情"));
  details_->setReadOnly(true);
  details_->setPlaceholderText(
      QStringLiteral("“检查引擎”先核对引擎自带的样本页，再用上面的主机和代理搜索检查关键字。"));
  grid->addWidget(details_, 4, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  return engine_group;
}

QGroupBox* EngineSettingsDialog::build_proxy_group() {
  auto* proxy_group = new QGroupBox(QStringLiteral("搜索代理"), this);
  proxy_group->setObjectName(QStringLiteral("分组框_代理"));
  auto* proxy_row = new QHBoxLayout(proxy_group);
  proxy_box_ = make_box(
      "编辑框_代理", QStringLiteral("如 socks5://127.0.0.1:1080；留空则按 http_proxy 等环境变量"),
      proxy_group);
  // Starts with the proxy the window uses now, so an untouched box saved again changes nothing.
  proxy_box_->setText(qs(window_.proxy()));
  save_proxy_button_ = make_button(QStringLiteral("保存代理"), "按钮_保存代理", proxy_group);
  proxy_row->addWidget(new QLabel(QStringLiteral("代理："), proxy_group));
  proxy_row->addWidget(proxy_box_, 1);
  proxy_row->addWidget(save_proxy_button_);
  connect(proxy_box_, &QLineEdit::returnPressed, this, &EngineSettingsDialog::save_proxy);
  connect(save_proxy_button_, &QPushButton::clicked, this, &EngineSettingsDialog::save_proxy);
  return proxy_group;
}

QGroupBox* EngineSettingsDialog::build_swarm_group() {
  // Checking joins public swarms, which see the user's address: off unless
  // the user turns it on here.
  auto* swarm_group = new QGroupBox(QStringLiteral("种子检查"), this);
  swarm_group->setObjectName(QStringLiteral("分组框_种子检查"));
  auto* swarm_layout = new QVBoxLayout(swarm_group);
  auto* swarm_row = new QHBoxLayout();
  swarm_layout->addLayout(swarm_row);
  swarm_rows_box_ = new QSpinBox(swarm_group);
  swarm_rows_box_->setObjectName(QStringLiteral("数值框_检查行数"));
  // 0 means no swarm check after a search; the window's long long count is cast to int for the
  // box.
  swarm_rows_box_->setRange(0, 1000);
  swarm_rows_box_->setValue(static_cast<int>(window_.swarm_rows()));
  swarm_rows_box_->setToolTip(
      QStringLiteral("检查种子会加入公开的 BitTorrent 网络，其中的用户能看到你的 IP 地址"));
  auto* save_swarm_rows = make_button(QStringLiteral("保存"), "按钮_保存检查行数", swarm_group);
  swarm_row->addWidget(new QLabel(QStringLiteral("每次搜索后检查前"), swarm_group));
  swarm_row->addWidget(swarm_rows_box_);
  swarm_row->addWidget(
      new QLabel(QStringLiteral("行的种子（0 为不检查；检查会让对方看到你的 IP 地址）"),
                 swarm_group),
      1);
  swarm_row->addWidget(save_swarm_rows);
  connect(save_swarm_rows, &QPushButton::clicked, this, &EngineSettingsDialog::save_swarm_rows);
  // The DHT finds the peers of links without trackers; it is a public
  // network too. The demo's swarm is on loopback, without it.
  swarm_dht_box_ = new QCheckBox(QStringLiteral("使用 DHT"), swarm_group);
  swarm_dht_box_->setObjectName(QStringLiteral("勾选框_使用DHT"));
  swarm_dht_box_->setChecked(window_.swarm_dht());
  // Under demo the box cannot be switched, and it keeps the window's current value.
  swarm_dht_box_->setEnabled(!window_.demo());
  swarm_dht_box_->setToolTip(
      window_.demo() ? QStringLiteral("演示中的种子在本机的 tracker 上，检查不使用 DHT")
                     : QStringLiteral("DHT 能为没有 tracker 的链接找到节点；关闭后只询问 "
                                      "tracker 和链接中的节点"));
  swarm_layout->addWidget(swarm_dht_box_);
  // Connected after setChecked, so setting the initial value does not trigger a save.
  connect(swarm_dht_box_, &QCheckBox::toggled, this, &EngineSettingsDialog::save_swarm_dht);
  return swarm_group;
}

void EngineSettingsDialog::fill_engine_table() {
  const EngineCatalogue& engines = window_.engines();
  // Row i is catalogue entry i; selected_engine, save_host and start_check index the catalogue by
  // row.
  table_->setRowCount(static_cast<int>(engines.size()));
  for (int row = 0; row < table_->rowCount(); ++row) {
    const SearchEngine& engine = engines[row];
    table_->setItem(row, kLabelColumn, new QTableWidgetItem(qs(engine.label)));
    auto* host = new QTableWidgetItem(host_cell_text(engine));
    host->setToolTip(host->text());
    table_->setItem(row, kHostColumn, host);
    auto* source = new QTableWidgetItem(short_path(engine.source));
    source->setToolTip(qs(engine.source));
    table_->setItem(row, kSourceColumn, source);
  }
}

void EngineSettingsDialog::select_engine(int index) {
  // Indexes outside the table are ignored, including -1 and any index on an empty table.
  if (index >= 0 && index < table_->rowCount()) table_->selectRow(index);
}

int EngineSettingsDialog::selected_engine() const {
  const QList<QTableWidgetItem*> items = table_->selectedItems();
  // With row selection every selected item shares one row, so the first item gives it; -1 means
  // nothing is selected.
  return items.isEmpty() ? -1 : items.front()->row();
}

void EngineSettingsDialog::show_selected_engine() {
  cancel_check();  // a result would belong to the engine selected before
  sample_verdict_->clear();
  live_verdict_->clear();
  details_->clear();
  const int index = selected_engine();
  if (index < 0) {
    host_box_->clear();
    return;
  }
  // A placeholder host gives an empty box, so it is never offered as a host to save.
  const std::string& host = window_.engines()[index].host;
  host_box_->setText(is_placeholder_host(host) ? QString() : qs(host));
}

void EngineSettingsDialog::update_save_state() {
  const bool running = window_.search_running();
  // Only the button is disabled here; save_host refuses by itself for Enter in the box.
  save_host_button_->setEnabled(!running && !window_.demo());
  save_host_button_->setToolTip(window_.demo() ? QString::fromUtf8(kDemoNoSaveText)
                                : running ? QStringLiteral("搜索进行中，结束后才能保存主机")
                                          : QString());
}

// A fault shows in kBadColour, anything else in kPlainColour.
void EngineSettingsDialog::show_message(const QString& text, bool fault) {
  message_->setText(text);
  set_colour(message_, fault ? kBadColour : kPlainColour);
}

// Order of refusals: no row, demo, running search, invalid host. Only then is the file written and
// the window told.
void EngineSettingsDialog::save_host() {
  const int index = selected_engine();
  if (index < 0) return;
  if (window_.demo()) {
    show_message(QString::fromUtf8(kDemoNoSaveText), true);
    return;
  }
  if (window_.search_running()) {
    show_message(QStringLiteral("搜索进行中，结束后才能保存主机"), true);
    return;
  }
  const QString label = qs(window_.engines()[index].label);
  const std::string host = host_box_->text().trimmed().toStdString();
  // An empty host passes and means the user's host setting is cleared.
  if (!host.empty() && !is_valid_host(host)) {
    show_message(
        QStringLiteral("“%1”不是主机名[:端口]，例如 example.org 或 example.org:8080").arg(qs(host)),
        true);
    return;
  }
  const std::string& file = window_.settings_file();
  if (!file.empty()) {
    // The file is written first; on failure the window keeps its old host and the message carries
    // the status text.
    if (Status status = save_setting_host(file, label.toStdString(), host); !status) {
      show_message(QStringLiteral("没有保存：%1").arg(qs(status.message())), true);
      return;
    }
  }
  // An emptied box gives the engine back the host its definition names.
  if (!window_.set_engine_host(index, host)) {
    // The window can still refuse when a search runs.
    show_message(QStringLiteral("搜索进行中，结束后才能保存主机"), true);
    return;
  }
  // Reread after the update so the table and box show the host actually in use; after clearing,
  // this is the definition's host, shown as not set if it is a placeholder.
  const SearchEngine& engine = window_.engines()[index];
  const std::string& used = engine.host;
  table_->item(index, kHostColumn)->setText(host_cell_text(engine));
  host_box_->setText(is_placeholder_host(used) ? QString() : qs(used));
  const QString where = file.empty() ? QStringLiteral("（只在本次运行中有效）") : QString();
  show_message(host.empty()
                   ? QStringLiteral("已清除%1的主机设置%2").arg(label, where)
                   : QStringLiteral("已保存：%1 → %2，下次搜索即用%3").arg(label, qs(host), where),
               false);
}

// An empty proxy passes, as the test's saving of "" shows, and clears the proxy so searches follow
// the environment.
void EngineSettingsDialog::save_proxy() {
  const std::string proxy = proxy_box_->text().trimmed().toStdString();
  if (!is_valid_proxy(proxy)) {
    // The rejected text is passed through address_without_userinfo before it is shown.
    show_message(QStringLiteral("“%1”不是代理地址，例如 http://127.0.0.1:8080 或 "
                                "socks5://127.0.0.1:1080")
                     .arg(qs(address_without_userinfo(proxy))),
                 true);
    return;
  }
  const std::string& file = window_.settings_file();
  if (!file.empty()) {
    if (Status status = save_setting_proxy(file, proxy); !status) {
      show_message(QStringLiteral("没有保存：%1").arg(qs(status.message())), true);
      return;
    }
  }
  window_.set_proxy(proxy);
  // The box is rewritten with the trimmed value that was saved.
  proxy_box_->setText(qs(proxy));
  const QString where = file.empty() ? QStringLiteral("（只在本次运行中有效）") : QString();
  show_message(proxy.empty()
                   ? QStringLiteral("已清除代理，搜索按环境变量连接%1").arg(where)
                   : QStringLiteral("已保存代理 %1，下次搜索即用%2").arg(qs(proxy), where),
               false);
}

// Runs on each toggle of the 使用 DHT box; the file write comes before the window is told.
void EngineSettingsDialog::save_swarm_dht(bool dht) {
  const std::string& file = window_.settings_file();
  if (!file.empty()) {
    if (Status status = save_setting_swarm_dht(file, dht); !status) {
      show_message(QStringLiteral("没有保存：%1").arg(qs(status.message())), true);
      return;
    }
  }
  window_.set_swarm_dht(dht);
  const QString where = file.empty() ? QStringLiteral("（只在本次运行中有效）") : QString();
  show_message(
      dht ? QStringLiteral("以后的种子检查使用 DHT%1").arg(where)
          : QStringLiteral("以后的种子检查不使用 DHT，只询问 tracker 和链接中的节点%1").arg(where),
      false);
}

void EngineSettingsDialog::save_swarm_rows() {
  // The spin box keeps the value within 0 to 1000.
  const int rows = swarm_rows_box_->value();
  const std::string& file = window_.settings_file();
  if (!file.empty()) {
    if (Status status = save_setting_swarm_rows(file, rows); !status) {
      show_message(QStringLiteral("没有保存：%1").arg(qs(status.message())), true);
      return;
    }
  }
  window_.set_swarm_rows(rows);
  const QString where = file.empty() ? QStringLiteral("（只在本次运行中有效）") : QString();
  show_message(rows == 0
                   ? QStringLiteral("搜索后不再自动检查种子%1").arg(where)
                   : QStringLiteral("以后每次搜索后检查前 %1 行的种子%2").arg(rows).arg(where),
               false);
}

// Checks a copy of the selected engine with the host box's text as its host, and uses the proxy
// box's text; neither is saved or handed to the window.
void EngineSettingsDialog::start_check() {
  const int index = selected_engine();
  // A second start while a check runs is ignored.
  if (index < 0 || check_) return;
  SearchEngine engine = window_.engines()[index];
  const std::string host = host_box_->text().trimmed().toStdString();
  if (!host.empty()) {
    if (!is_valid_host(host)) {
      show_message(QStringLiteral("“%1”不是主机名[:端口]").arg(qs(host)), true);
      return;
    }
    engine.host = host;
  }
  const QString proxy = proxy_box_->text().trimmed();
  if (!is_valid_proxy(proxy.toStdString())) {
    show_message(QStringLiteral("“%1”不是代理地址").arg(proxy), true);
    return;
  }
  std::string word = word_box_->text().trimmed().toStdString();
  // An emptied word box falls back to kDefaultCheckWord and shows it again.
  if (word.empty()) {
    word = kDefaultCheckWord;
    word_box_->setText(QString::fromUtf8(kDefaultCheckWord));
  }
  show_message(QString(), false);
  sample_verdict_->setText(QStringLiteral("检查中…"));
  set_colour(sample_verdict_, kPlainColour);
  live_verdict_->setText(QStringLiteral("检查中…"));
  set_colour(live_verdict_, kPlainColour);
  details_->clear();
  check_button_->setEnabled(false);
  // The callback captures the proxy text by value so the details can name the proxy the check
  // used, even if the box changes meanwhile.
  check_ = std::make_unique<EngineCheckRun>(
      std::move(engine), std::move(word), web_page_fetcher(proxy.toStdString()),
      check_timeout_seconds_, this,
      [this, proxy](const EngineCheckResult& result) { show_check_result(result, proxy); });
}

void EngineSettingsDialog::show_check_result(const EngineCheckResult& result,
                                             const QString& proxy) {
  check_.reset();  // its thread has ended: the result came last
  check_button_->setEnabled(true);

  QStringList lines;
  // No sample pages gives the doubtful colour; samples with no differences give "相符（N 页）" in the
  // good colour; otherwise the count of differences in red, with each difference listed in the
  // details.
  if (result.samples == 0) {
    sample_verdict_->setText(QStringLiteral("没有样本页"));
    set_colour(sample_verdict_, kDoubtfulColour);
  } else if (result.sample_differences.empty()) {
    sample_verdict_->setText(QStringLiteral("相符（%1 页）").arg(result.samples));
    set_colour(sample_verdict_, kGoodColour);
  } else {
    sample_verdict_->setText(
        QStringLiteral("%1 处不符").arg(static_cast<int>(result.sample_differences.size())));
    set_colour(sample_verdict_, kBadColour);
    lines << QStringLiteral("样本页不符之处：");
    for (const std::string& difference : result.sample_differences) {
      lines << QStringLiteral("  · ") + qs(difference);
    }
  }
  for (const std::string& warning : result.sample_warnings) {
    lines << QStringLiteral("警告：") + qs(warning);
  }

  const LiveCheck& live = result.live;
  QString verdict = qs(verdict_text(live.verdict));
  // Only an unreachable verdict carries its cause, the reason or else the status; the test expects
  // "无法连接（连接被拒绝或主机不可达：host）".
  if (live.verdict == EngineVerdict::kUnreachable) {
    const std::string& why = live.reason.empty() ? live.status : live.reason;
    if (!why.empty()) verdict += QStringLiteral("（%1）").arg(qs(why));
  }
  live_verdict_->setText(verdict);
  set_colour(live_verdict_, verdict_colour(live.verdict));

  lines << QStringLiteral("请求：%1").arg(qs(result.url));
  lines << QStringLiteral("代理：%1")
               .arg(proxy.isEmpty() ? QStringLiteral("无（按环境变量）") : proxy);
  lines << QStringLiteral("请求状态：%1").arg(qs(live.reason.empty() ? live.status : live.reason));
  // The counts and first row from the first page are listed only when the verdict is not
  // unreachable.
  if (live.verdict != EngineVerdict::kUnreachable) {
    const FirstPageReading& reading = live.reading;
    lines << (reading.count.found ? QStringLiteral("读出的数：%1，共 %2 页")
                                        .arg(reading.count.number)
                                        .arg(reading.pages)
                                  : QStringLiteral("没有找到计数标记"));
    lines << QStringLiteral("第一页 %1 行，缺大小的 %2 行，缺链接的 %3 行")
                 .arg(static_cast<int>(reading.rows.size()))
                 .arg(reading.rows_without_size)
                 .arg(reading.rows_without_hash);
    if (!reading.rows.empty()) {
      lines << QStringLiteral("第一行：%1（%2）")
                   .arg(qs(reading.rows.front().name), qs(reading.rows.front().size));
    }
  }
  details_->setPlainText(lines.join(QLatin1Char('\n')));
  // Emitted only here, so a check ended by cancel_check emits nothing.
  Q_EMIT check_finished();
}

// Clears both verdicts but leaves the details text as it was.
void EngineSettingsDialog::cancel_check() {
  if (!check_) return;
  check_.reset();  // cancels the request and joins the thread
  sample_verdict_->clear();
  live_verdict_->clear();
  check_button_->setEnabled(true);
}

// accept, reject and close all end here; the check is cancelled before QDialog::done, so with
// WA_DeleteOnClose its thread has ended before the dialog is deleted.
void EngineSettingsDialog::done(int result) {
  cancel_check();
  QDialog::done(result);
}

}  // namespace korvane

// The meta-object code beside the class, so that the static library links
// each class only where it is used.
#include "moc_engine_settings_dialog.cpp"
