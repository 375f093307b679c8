// Takes the screenshots of the README: the main window on its welcome tab,
// after a finished search on the demo sites, and with that list sorted by
// size; a finished search of 全部引擎 with its column 来源, and that list
// filtered; a list whose rows were checked (the checks made up here, no swarm
// is asked) sorted by 做种, and a torrent's 种子详情; the dialog 引擎设置 after a
// check of engine 1; the dialog 客户端设置 and the row menu open on 发送到
// (made-up clients, nothing saved or sent). Writes PNG files into
// the folder given:
//   cmake --build build --target korvane_screenshots
//   build/src/app/korvane_screenshots -platform offscreen docs/screenshots
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/base/app_theme.h"
#include "app/base/pump_delay.h"
#include "app/results/column_sorter.h"
#include "app/results/swarm_details_dialog.h"
#include "app/settings/client_settings_dialog.h"
#include "app/settings/engine_settings_dialog.h"
#include "app/window/main_window.h"
#include "demo/demo_sites.h"
#include "engine/engine_catalogue.h"
#include "text/size_text.h"
#include "torrent/row_key.h"

namespace {

using korvane::pump_delay;

bool wait_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pump_delay(20);
  }
  return true;
}

bool save(const QPixmap& picture, const QDir& dir, const char* name) {
  const QString path = dir.filePath(QString::fromUtf8(name));
  if (!picture.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

bool save(QWidget& widget, const QDir& dir, const char* name) {
  pump_delay(50);
  return save(widget.grab(), dir, name);
}

// The window with its open menus painted over it where they show: the
// offscreen platform grabs each top-level widget alone.
QPixmap window_with_menus(QWidget& window, std::initializer_list<QMenu*> menus) {
  pump_delay(50);
  QPixmap picture = window.grab();
  QPainter painter(&picture);
  for (QMenu* menu : menus) painter.drawPixmap(window.mapFromGlobal(menu->pos()), menu->grab());
  return picture;
}

// Clients as a user might set them up; the passwords are never shown.
std::vector<korvane::ClientSettings> example_clients() {
  using korvane::ClientKind;
  return {
      {"nas", ClientKind::kTransmission, "192.168.1.20:9091", "me", "secret", "", "/srv/bt", {}},
      {"qBittorrent",
       ClientKind::kQbittorrent,
       "127.0.0.1:8080",
       "admin",
       "secret",
       "电影",
       "",
       {}},
      {"aria2", ClientKind::kAria2, "127.0.0.1:6800", "", "token", "", "", {}},
      {"脚本",
       ClientKind::kCommand,
       "",
       "",
       "",
       "",
       "",
       {"/usr/local/bin/add-torrent", "{magnet}", "{name}"}}};
}

}  // namespace

// One script from the first picture to the last, kept whole: each picture
// builds on the window the one before left (its searches, its sorting, its
// made-up checks), so the steps read best in the order they are taken.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (app.arguments().size() != 2) {
    std::fprintf(stderr, "usage: %s -platform offscreen OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const QDir dir(app.arguments()[1]);
  // The searches made here stay out of the user's search history.
  QTemporaryDir state;
  qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
  korvane::attach_theme(app);
  korvane::DemoSites demo;
  if (!demo.start()) return 1;
  korvane::EngineCatalogue engines = korvane::builtin_engines();
  korvane::apply_host_overrides(engines, demo.host_overrides());
  // The settings file the dialog names; nothing is saved to it here. The
  // engines search the demo sites, as under korvane --demo, and the dialog
  // says so.
  korvane::EngineSetup setup;
  setup.settings_file = QDir::homePath().toStdString() + "/.config/korvane/engines.json";
  setup.demo = true;
  korvane::MainWindow window(std::move(engines), std::move(setup));
  window.show();
  window.result_count_tick();
  bool ok = save(window, dir, "welcome.png");

  auto* box = window.findChild<QLineEdit*>(QStringLiteral("编辑框_搜索内容"));
  QTest::mouseClick(box, Qt::LeftButton);
  for (const QChar c : QStringLiteral("电影")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(box, &press);
  }
  QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮_开始搜索")),
                    Qt::LeftButton);
  if (!wait_until([&] { return !window.search_running(); })) return 1;
  korvane::ResultListView* list = window.tabs().selected_list();
  list->selectRow(3);
  window.result_count_tick();
  ok = save(window, dir, "finished_search.png") && ok;

  for (int click = 0; click < 2; ++click) {  // ascending, then descending
    Q_EMIT list->horizontalHeader()->sectionClicked(1);
    if (!wait_until([&] { return !window.sorter().busy(); })) return 1;
  }
  list->scrollToTop();
  window.result_count_tick();
  ok = save(window, dir, "sorted_by_size.png") && ok;

  // Checks as the swarms might have answered: counts on most rows, one
  // torrent whose files contradict its site, a few rows nobody seeds.
  korvane::ResultListModel& checked_model = *list->result_model();
  const int checked_rows = std::min(checked_model.rowCount(), 14);
  const long long now = QDateTime::currentSecsSinceEpoch();
  for (int row = 0; row < checked_rows; ++row) {
    const korvane::ResultRow found = checked_model.row(row);
    korvane::SwarmResult check;
    check.hash = korvane::row_key(found).substr(5);  // after "btih:"
    check.name = found.name;
    check.size_bytes = static_cast<long long>(korvane::size_in_bytes(found.size).value_or(0));
    check.piece_bytes = 4 << 20;
    check.files = {{found.name + "/" + found.name + ".mkv", check.size_bytes - 2048},
                   {found.name + "/说明.txt", 2048}};
    check.seeders = row % 5 == 4 ? 0 : (row * 37) % 90 + 1;
    check.leechers = (row * 13) % 40;
    check.seconds = 2.5;
    check.checked_at = now - 3 * 3600 - row * 60;
    check.verdict =
        check.seeders > 0 ? korvane::SwarmVerdict::kSeeded : korvane::SwarmVerdict::kNoSeeders;
    if (row == 2) {
      check.files.push_back({found.name + "/播放器.mp4.exe", 300 * 1024});
      check.warnings = {
          {korvane::SwarmWarningKind::kExecutable, "视频或音频种子里有可执行文件：播放器.mp4.exe"},
          {korvane::SwarmWarningKind::kDoubleExtension, "文件有双重扩展名：播放器.mp4.exe"}};
    }
    checked_model.set_check(check);
  }
  Q_EMIT list->horizontalHeader()->sectionClicked(checked_model.seeders_column());
  list->scrollToTop();
  window.result_count_tick();
  ok = save(window, dir, "checked_list.png") && ok;
  for (int row = 0; row < checked_model.rowCount(); ++row) {
    const korvane::SwarmResult* check = checked_model.check_of(row);
    if (check != nullptr && !check->warnings.empty()) {
      list->selectRow(list->filter_model()->mapFromSource(checked_model.index(row, 0)).row());
      break;
    }
  }
  korvane::SwarmDetailsDialog* details = window.swarm_checks().open_details();
  if (details == nullptr) return 1;
  ok = save(*details, dir, "swarm_details.png") && ok;
  details->close();

  auto* engine_box = window.findChild<QComboBox*>(QStringLiteral("组合框_引擎"));
  engine_box->setCurrentIndex(engine_box->count() - 1);  // 全部引擎
  QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮_开始搜索")),
                    Qt::LeftButton);
  if (!wait_until([&] { return !window.search_running(); })) return 1;
  korvane::ResultListView* merged = window.tabs().selected_list();
  const korvane::ResultListModel& merged_rows = *merged->result_model();
  for (int row = 0; row < merged_rows.rowCount(); ++row) {
    if (merged_rows.row(row).sources.size() == merged_rows.source_labels().size()) {
      merged->selectRow(row);  // a torrent every engine lists
      break;
    }
  }
  merged->scrollToTop();
  window.result_count_tick();
  ok = save(window, dir, "all_engines.png") && ok;

  QLineEdit* filter = window.tabs().filter_line_of(merged);
  for (const QChar c : QStringLiteral("镜像 -官方 >1GB")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(filter, &press);
  }
  window.result_count_tick();
  ok = save(window, dir, "all_engines_filtered.png") && ok;

  korvane::EngineSettingsDialog* dialog = window.open_engine_settings();
  dialog->select_engine(0);
  QSignalSpy checked(dialog, &korvane::EngineSettingsDialog::check_finished);
  dialog->start_check();
  if (!wait_until([&] { return checked.count() == 1; })) return 1;
  ok = save(*dialog, dir, "engine_settings.png") && ok;
  dialog->close();

  window.send_menu().set_clients(example_clients(), "nas");
  korvane::ClientSettingsDialog* clients = window.send_menu().open_client_settings();
  clients->select_client(0);
  ok = save(*clients, dir, "client_settings.png") && ok;
  clients->close();

  auto* row_menu = window.findChild<QMenu*>(QStringLiteral("菜单"));
  auto* send_menu = window.findChild<QMenu*>(QStringLiteral("菜单_发送到"));
  const QRect row = merged->visualRect(merged->currentIndex());
  row_menu->popup(merged->viewport()->mapToGlobal(row.center()) + QPoint(3, 3));
  pump_delay(50);
  const QRect item = row_menu->actionGeometry(send_menu->menuAction());
  send_menu->popup(row_menu->mapToGlobal(item.topRight()));
  ok = save(window_with_menus(window, {row_menu, send_menu}), dir, "send_to.png") && ok;
  send_menu->close();
  row_menu->close();
  window.close();
  return ok ? 0 : 1;
}
