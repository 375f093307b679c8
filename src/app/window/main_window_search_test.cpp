// Whole searches through the window's controls against the demo sites on
// 127.0.0.1: control states during and after a search, the rows and the
// count, the no-hits path, stop, tab deletion during a search, and closing
// the window while a search runs; searches of "全部引擎": one list merged by
// info-hash with each row's sources, engines that fail or are not set up,
// each engine's health in the status bar and the tab's tooltip.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <atomic>
#include <map>
#include <set>

#include "app/base/enciphered_text.h"
#include "app/results/column_sorter.h"
#include "app/testing/test_support.h"
#include "app/window/main_window.h"
#include "demo/demo_sites.h"
#include "engine/engine_catalogue.h"
#include "engine/engine_definition.h"
#include "engine/host_memory.h"
#include "testing/local_http_server.h"
#include "testing/raw_http_server.h"
#include "testing/slow_pattern.h"
#include "torrent/row_filter.h"
#include "torrent/row_key.h"
#include "torrent/row_merger.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// The engine box's item "全部引擎", after the four engines.
constexpr int kAllEngines = 5;

// What the core makes of `keyword` on `engine` alone: the rows of its whole
// search in page order, without repeats.
ResultTable core_rows(const SearchEngine& engine, const std::string& keyword) {
  class Quiet : public SearchObserver {
    void on_rows(int, const ResultTable&) override {}
    void on_progress(const SearchProgress&) override {}
    void on_page_cap(int, int) override {}
    void on_finished(SearchOutcome, const std::string&) override {}
  };
  Quiet quiet;
  SearchRun run(engine, keyword, quiet);
  run.start();
  run.wait();
  return run.rows();
}

// The same on each of `engines` alone, merged by info-hash with their
// sources.
ResultTable core_merged_rows(const EngineCatalogue& engines, const std::string& keyword) {
  std::vector<std::string> labels;
  for (const SearchEngine& engine : engines) labels.push_back(engine.label);
  RowMerger merger(labels);
  for (size_t i = 0; i < engines.size(); ++i) merger.add(i, core_rows(engines[i], keyword));
  return merger.take_rows();
}

// Each row's key with its sources, a row without a hash under "" (each such
// row one of its own); a key met twice fails the test.
std::multiset<std::pair<std::string, std::string>> sources_by_key(const ResultTable& rows) {
  std::multiset<std::pair<std::string, std::string>> sources;
  std::set<std::string> keys;
  for (const ResultRow& row : rows) {
    std::string key = row_key(row);
    if (!key.empty()) {
      EXPECT_TRUE(keys.insert(key).second) << row.magnet;
    }
    sources.emplace(std::move(key), sources_text(row));
  }
  return sources;
}

// The trackers ("tr" values) of each row's link by its key, for the rows with
// a hash.
std::map<std::string, std::set<std::string>> trackers_by_key(const ResultTable& rows) {
  std::map<std::string, std::set<std::string>> trackers;
  for (const ResultRow& row : rows) {
    const std::string key = row_key(row);
    if (key.empty()) continue;
    std::set<std::string>& of_row = trackers[key];
    for (size_t at = row.magnet.find("&tr="); at != std::string::npos;
         at = row.magnet.find("&tr=", at + 1)) {
      const size_t end = row.magnet.find('&', at + 1);
      of_row.insert(row.magnet.substr(at + 4, end == std::string::npos ? end : end - at - 4));
    }
  }
  return trackers;
}

// A tooltip's text without its markup.
QString plain(const QString& html) {
  QTextDocument document;
  document.setHtml(html);
  return document.toPlainText();
}

// The rows of the table in a tooltip, each row's cells joined by tabs.
QString tooltip_table(const QString& html) {
  QTextDocument document;
  document.setHtml(html);
  QString rows;
  for (QTextFrame* frame : document.rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (table == nullptr) continue;
    for (int row = 0; row < table->rows(); ++row) {
      QStringList cells;
      for (int column = 0; column < table->columns(); ++column) {
        const QTextTableCell cell = table->cellAt(row, column);
        QTextCursor cursor = cell.firstCursorPosition();
        cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        cells << cursor.selectedText();
      }
      rows += cells.join(u'\t') + u'\n';
    }
  }
  return rows;
}

class MainWindowSearchTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::test_app(); }

  // Starts the demo sites with `options` and a window searching them.
  void open(DemoOptions options = {}) {
    ASSERT_TRUE(demo_.start(options));
    open_window(demo_.host_overrides());
  }

  // A window whose engines search `hosts` (engine number to host); the
  // others keep their sites not set up.
  void open_window(const HostOverrides& hosts) {
    EngineCatalogue engines = builtin_engines();
    apply_host_overrides(engines, hosts);
    window_ = std::make_unique<MainWindow>(std::move(engines));
    window_->show();
  }

  template <typename T>
  T* find(const char* name) {
    return window_->findChild<T*>(QString::fromUtf8(name));
  }
  QLineEdit* search_box() { return find<QLineEdit>("编辑框_搜索内容"); }
  QPushButton* start_button() { return find<QPushButton>("按钮_开始搜索"); }
  QPushButton* stop_button() { return find<QPushButton>("按钮_停止搜索"); }
  QComboBox* engine_box() { return find<QComboBox>("组合框_引擎"); }
  QTabWidget* tab_control() { return find<QTabWidget>("高级选择夹1"); }

  void type_keyword(const QString& keyword) { testing::retype_keyword(search_box(), keyword); }

  // Types `keyword`, picks engine `engine` (kAllEngines: "全部引擎") and
  // clicks the start button.
  void search(const QString& keyword, int engine = 1) {
    engine_box()->setCurrentIndex(engine - 1);
    type_keyword(keyword);
    QTest::mouseClick(start_button(), Qt::LeftButton);
  }

  bool wait_for_end() {
    return testing::wait_until([&] { return !window_->search_running(); }, 60s);
  }

  bool inputs_enabled() {
    return start_button()->isEnabled() && search_box()->isEnabled() && engine_box()->isEnabled();
  }
  bool inputs_disabled() {
    return !start_button()->isEnabled() && !search_box()->isEnabled() && !engine_box()->isEnabled();
  }

  static QString count_text(int rows) {
    return QString::fromStdString(decipher(ciphered::kCountPrefix)) + QString::number(rows) +
           QString::fromStdString(decipher(ciphered::kCountSuffix));
  }

  static std::set<std::string> links(const ResultListModel& model) {
    std::set<std::string> seen;
    for (const ResultRow& row : model.rows()) seen.insert(row.magnet);
    return seen;
  }

  QString status() {
    window_->result_count_tick();
    return window_->panel_text(2);
  }

  DemoSites demo_;
  std::unique_ptr<MainWindow> window_;
};

// True when the list shows exactly the rows of its model that pass the filter
// `line`, in model order.
bool shows_what_passes(const ResultListView& list, const std::string& line) {
  const RowFilter row_filter = RowFilter::parse(line);
  ResultTable passing;
  for (const ResultRow& row : list.result_model()->rows()) {
    if (row_filter.matches(row)) passing.push_back(row);
  }
  return list.shown_rows() == passing;
}

TEST_F(MainWindowSearchTest, AWholeSearchFillsItsTabWithoutRepeatedLinks) {
  DemoOptions options;
  options.latency = 200ms;  // pages keep coming while the progress is read
  open(options);
  search("电影");

  EXPECT_TRUE(inputs_disabled());
  EXPECT_TRUE(stop_button()->isEnabled());
  ASSERT_EQ(tab_control()->count(), 2);
  EXPECT_EQ(tab_control()->tabText(1), "电影 · 引擎1  ");
  EXPECT_EQ(tab_control()->currentIndex(), 1);
  ResultListView* list = window_->tabs().selected_list();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(testing::wait_until([&] { return list->result_model()->rowCount() > 0; }, 30s));
  window_->result_count_tick();
  EXPECT_TRUE(window_->panel_text(2).contains("　搜索中：引擎1 "))
      << window_->panel_text(2).toStdString();

  ASSERT_TRUE(wait_for_end());
  EXPECT_TRUE(inputs_enabled());
  EXPECT_FALSE(stop_button()->isEnabled());
  const ResultListModel& model = *list->result_model();
  ASSERT_GT(model.rowCount(), 0);
  EXPECT_EQ(links(model).size(), static_cast<size_t>(model.rowCount()));
  for (const ResultRow& row : model.rows()) {
    EXPECT_TRUE(row.magnet.starts_with(kMagnetPrefix));
    EXPECT_FALSE(row.name.empty());
  }
  // Every page of engine 1 (137 hits: 14 pages) was asked for.
  EXPECT_EQ(demo_.fetch_count(1, "电影", 14), 1);
  window_->result_count_tick();
  EXPECT_EQ(window_->panel_text(2), count_text(model.rowCount()) + "　引擎1 14/14页");
  // The rows the core gives, each with its texts; the list has them in the
  // order the pages came, the core in page order. (The core asks for the
  // pages again.)
  auto by_link = [](ResultTable rows) {
    std::sort(rows.begin(), rows.end(),
              [](const ResultRow& a, const ResultRow& b) { return a.magnet < b.magnet; });
    return rows;
  };
  EXPECT_EQ(by_link(model.rows()), by_link(core_rows(window_->engines()[0], "电影")));
}

// The filter line of a tab whose search is running: the rows shown are those
// that pass, among the rows that have arrived, before and after each change
// of the line; hidden rows are kept.
TEST_F(MainWindowSearchTest, TheFilterNarrowsAndWidensWhileRowsArrive) {
  DemoOptions options;
  options.latency = 300ms;  // four rounds of pages: time to filter between them
  open(options);
  search("电影");
  ResultListView* list = window_->tabs().selected_list();
  const ResultListModel& model = *list->result_model();
  QLineEdit* filter = window_->tabs().filter_line_of(list);
  ASSERT_NE(filter, nullptr);
  std::string line;
  auto consistent = [&] { return shows_what_passes(*list, line); };
  ASSERT_TRUE(testing::wait_until([&] { return model.rowCount() > 0; }, 30s));

  line = "> 1GB -纪录片";
  testing::type_text(filter, QString::fromStdString(line));
  EXPECT_TRUE(consistent());
  const int rows_when_narrowed = model.rowCount();
  bool checked_while_arriving = false;
  ASSERT_TRUE(testing::wait_until([&] {
    EXPECT_TRUE(consistent()) << model.rowCount();
    checked_while_arriving = model.rowCount() > rows_when_narrowed && window_->search_running();
    return checked_while_arriving;
  }));
  EXPECT_LT(list->shown_row_count(), model.rowCount());
  window_->result_count_tick();
  EXPECT_TRUE(window_->panel_text(2).startsWith(
      QStringLiteral("显示 %1 / 共 %2 条").arg(list->shown_row_count()).arg(model.rowCount())))
      << window_->panel_text(2).toStdString();

  filter->clear();
  line = "> 100MB";
  testing::type_text(filter, QString::fromStdString(line));
  EXPECT_TRUE(consistent());
  ASSERT_TRUE(testing::wait_until(
      [&] {
        EXPECT_TRUE(consistent()) << model.rowCount();
        return !window_->search_running();
      },
      60s));
  EXPECT_TRUE(consistent());  // after the repeats were removed at the end

  filter->clear();
  line.clear();
  EXPECT_EQ(list->shown_row_count(), model.rowCount());
  EXPECT_EQ(list->shown_rows(), model.rows());
  EXPECT_EQ(window_->panel_text(2), count_text(model.rowCount()) + "　引擎1 14/14页");
}

TEST_F(MainWindowSearchTest, AnAllEngineSearchListsEachTorrentOnceWithItsSources) {
  DemoOptions options;
  options.latency = 100ms;
  open(options);
  search("电影", kAllEngines);
  ASSERT_EQ(tab_control()->count(), 2);
  ResultListView* list = window_->tabs().selected_list();
  EXPECT_EQ(status(),
            count_text(0) + "　搜索中：引擎1 连接中 · 引擎2 连接中 · 引擎3 连接中 · 引擎4 连接中");
  ASSERT_TRUE(wait_for_end());

  const ResultListModel& model = *list->result_model();
  ASSERT_EQ(model.text_column_count(), 4);
  EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), "来源");
  const ResultTable expected = core_merged_rows(window_->engines(), "电影");
  const ResultTable rows = model.rows();
  EXPECT_EQ(sources_by_key(rows), sources_by_key(expected));
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                          [](const ResultRow& row) { return row.sources.size() == 4; }));
  // Engine 4's removed torrents, each a row of its own.
  EXPECT_GT(std::count_if(rows.begin(), rows.end(),
                          [](const ResultRow& row) { return row_key(row).empty(); }),
            1);
  // A torrent of several engines has the trackers of each engine's link,
  // whichever engine's rows came first.
  const auto trackers = trackers_by_key(rows);
  EXPECT_EQ(trackers, trackers_by_key(expected));
  EXPECT_TRUE(std::any_of(trackers.begin(), trackers.end(),
                          [](const auto& each) { return !each.second.empty(); }));
  int widths = 0;
  for (int column = 0; column < 4; ++column) widths += list->columnWidth(column);
  EXPECT_LE(widths, ResultListView::kWidth);
  const QString all_health = "引擎1 14/14页 · 引擎2 10/10页 · 引擎3 7/7页 · 引擎4 9/9页";
  EXPECT_EQ(status(), count_text(model.rowCount()) + "　" + all_health);
  const QString table = tooltip_table(tab_control()->tabToolTip(1));
  EXPECT_TRUE(table.startsWith("引擎\t结论\t页\t失败页\t行\t用时\n")) << table.toStdString();
  for (const char* line : {"\n引擎1\t可用\t14/14\t0\t", "\n引擎2\t可用\t10/10\t0\t",
                           "\n引擎3\t可用\t7/7\t0\t", "\n引擎4\t可用\t9/9\t0\t"}) {
    EXPECT_TRUE(table.contains(line)) << line << "\n" << table.toStdString();
  }

  // One engine's search beside it: three columns, its own health; each tab
  // shows its own when selected.
  search("电影", 2);
  ASSERT_TRUE(wait_for_end());
  const ResultListModel& single = *window_->tabs().list_of_tab(2)->result_model();
  EXPECT_EQ(single.text_column_count(), 3);
  EXPECT_EQ(status(), count_text(single.rowCount()) + "　引擎2 10/10页");
  tab_control()->setCurrentIndex(1);
  EXPECT_EQ(status(), count_text(model.rowCount()) + "　" + all_health);
  EXPECT_TRUE(tooltip_table(tab_control()->tabToolTip(2)).contains("\n引擎2\t可用\t10/10\t0\t"));
  EXPECT_FALSE(tooltip_table(tab_control()->tabToolTip(2)).contains("引擎1"));
}

// The sites of engines 2 and 4 never answer, engine 3's is not there:
// engine 1 runs to its end meanwhile, and the list holds its rows; the
// status bar and the tooltip say what happened to each.
TEST_F(MainWindowSearchTest, AnEngineThatStallsOrFailsHoldsUpAndEmptiesNoOther) {
  ASSERT_TRUE(demo_.start());
  DemoOptions stalling;
  stalling.stall_pages = {1};
  DemoSites stalled;
  ASSERT_TRUE(stalled.start(stalling));
  open_window({{1, demo_.host()}, {2, stalled.host()}, {3, "127.0.0.1:1"}, {4, stalled.host()}});
  SearchOptions quick;
  quick.probe_timeout_seconds = 2;
  window_->search().set_options(quick);
  search("电影", kAllEngines);
  ResultListView* list = window_->tabs().selected_list();

  ASSERT_TRUE(testing::wait_until(
      [&] { return window_->search().health()[0].verdict == EngineVerdict::kWorks; }, 30s));
  EXPECT_TRUE(window_->search_running());
  EXPECT_GT(list->result_model()->rowCount(), 100);
  EXPECT_TRUE(status().contains("　搜索中：引擎1 14/14页 · 引擎2 连接中 · "))
      << status().toStdString();

  ASSERT_TRUE(wait_for_end());
  const QString slow = QString::fromStdString(stalled.host());
  stalled.stop();
  const ResultListModel& model = *list->result_model();
  ASSERT_GT(model.rowCount(), 100);
  for (const ResultRow& row : model.rows()) EXPECT_EQ(sources_text(row), "引擎1") << row.name;
  // Each unreachable site is named with the host and port tried.
  EXPECT_EQ(status(), count_text(model.rowCount()) + "　引擎1 14/14页 · 引擎2 无法连接（超时：" +
                          slow + "） · 引擎3 无法连接（连接被拒绝或主机不可达：127.0.0.1:1） · " +
                          "引擎4 无法连接（超时：" + slow + "）");
  // Too long for the panel: cut short there, whole in its tooltip.
  const QLabel* panel = find<QLabel>("面板2");
  EXPECT_TRUE(panel->text().endsWith("…")) << panel->text().toStdString();
  EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()), panel->contentsRect().width());
  EXPECT_EQ(panel->toolTip(), status());
  const QString table = tooltip_table(tab_control()->tabToolTip(1));
  for (const QString& line :
       {QString("引擎1\t可用\t14/14"), "引擎2\t无法连接（超时：" + slow + "）\t0/0",
        QString("引擎3\t无法连接（连接被拒绝或主机不可达：127.0.0.1:1）\t0/0"),
        "引擎4\t无法连接（超时：" + slow + "）\t0/0"}) {
    EXPECT_TRUE(table.contains(line)) << line.toStdString() << "\n" << table.toStdString();
  }
}

// An engine whose site is not set up is left out of "全部引擎" and named.
TEST_F(MainWindowSearchTest, AnEngineNotSetUpIsLeftOutOfAnAllEngineSearchAndNamed) {
  ASSERT_TRUE(demo_.start());
  open_window({{1, demo_.host()}, {2, demo_.host()}});
  search("电影", kAllEngines);
  ASSERT_TRUE(wait_for_end());
  const ResultListModel& model = *window_->tabs().list_of_tab(1)->result_model();
  EXPECT_EQ(model.text_column_count(), 4);
  ASSERT_GT(model.rowCount(), 0);
  for (const ResultRow& row : model.rows()) {
    EXPECT_TRUE(sources_text(row) == "引擎1" || sources_text(row) == "引擎2" ||
                sources_text(row) == "引擎1、引擎2")
        << row.name;
  }
  EXPECT_EQ(demo_.fetch_count(3, "电影", 1), 0);
  EXPECT_EQ(demo_.fetch_count(4, "电影", 1), 0);
  EXPECT_EQ(status(), count_text(model.rowCount()) +
                          "　引擎1 14/14页 · 引擎2 10/10页 · 引擎3、引擎4 未设置站点，已跳过");
  EXPECT_TRUE(plain(tab_control()->tabToolTip(1)).contains("引擎3、引擎4 未设置站点，已跳过"));
}

// No engine gave a row: the tab goes, and one message says what happened to
// each engine.
TEST_F(MainWindowSearchTest, NoRowsFromAnyEngineTakeTheTabWithOneMessageNamingEach) {
  ASSERT_TRUE(demo_.start());
  struct Case {
    HostOverrides hosts;
    const char* last_lines;
  };
  const Case cases[] = {
      {{{1, demo_.host()}, {2, demo_.host()}, {3, "127.0.0.1:1"}, {4, demo_.host()}},
       "引擎3：无法连接（连接被拒绝或主机不可达：127.0.0.1:1）\r\n\r\n引擎4：无结果"},
      {{{1, demo_.host()}, {2, demo_.host()}}, "引擎3、引擎4 未设置站点，已跳过"},
  };
  for (const Case& c : cases) {
    open_window(c.hosts);
    testing::MessageBoxCatcher boxes;
    search("nohits", kAllEngines);
    ASSERT_TRUE(wait_for_end());
    ASSERT_TRUE(testing::wait_until([&] { return !boxes.texts.isEmpty(); }));
    EXPECT_EQ(boxes.texts[0], QStringLiteral("所有引擎都没有找到结果：\r\n\r\n引擎1：无结果\r\n\r\n"
                                             "引擎2：无结果\r\n\r\n") +
                                  c.last_lines);
    EXPECT_EQ(tab_control()->count(), 1);
    EXPECT_TRUE(inputs_enabled());
    EXPECT_EQ(status(), "");
  }
}

TEST_F(MainWindowSearchTest, StopEndsEveryEngineOfAnAllEngineSearch) {
  DemoOptions options;
  options.latency = 300ms;  // a round of five pages takes this long: time to stop
  // 26, 26 and 25 pages: five rounds each; engine 4's 25 pages one after
  // the other.
  options.hits = {250, 250, 250, 250};
  open(options);
  search("电影", kAllEngines);
  ResultListView* list = window_->tabs().selected_list();
  ASSERT_TRUE(testing::wait_until([&] { return list->result_model()->rowCount() > 0; }, 30s));
  QTest::mouseClick(stop_button(), Qt::LeftButton);
  EXPECT_FALSE(stop_button()->isEnabled());
  EXPECT_TRUE(status().contains("　正在停止：引擎1 ")) << status().toStdString();
  ASSERT_TRUE(wait_for_end());
  EXPECT_TRUE(inputs_enabled());
  ASSERT_EQ(tab_control()->count(), 2);  // the rows found stay
  for (int engine = 1; engine <= 4; ++engine) {
    EXPECT_EQ(demo_.fetch_count(engine, "电影", 20), 0) << engine;
  }
  EXPECT_GT(list->result_model()->rowCount(), 0);
  sources_by_key(list->result_model()->rows());  // no torrent twice
  EXPECT_FALSE(status().contains("搜索中")) << status().toStdString();
}

TEST_F(MainWindowSearchTest, ClosingDuringAnAllEngineSearchCancelsEveryEngineAtOnce) {
  DemoOptions options;
  options.stall_pages = {2, 3, 4, 5, 6};  // held until the server stops
  open(options);
  SearchOptions patient;
  patient.page_timeout_seconds = 3600;  // only an abort can end these requests
  window_->search().set_options(patient);
  search("电影", kAllEngines);
  ASSERT_TRUE(testing::wait_until(
      [&] {
        return demo_.fetch_count(1, "电影", 2) + demo_.fetch_count(2, "电影", 2) +
                   demo_.fetch_count(3, "电影", 2) + demo_.fetch_count(4, "电影", 2) ==
               4;
      },
      30s));
  QSignalSpy closed(window_.get(), &MainWindow::closed);
  window_->close();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(window_->search_running());
  pump_delay(50);  // reports of the cancelled searches, if any were queued, are dropped
  window_.reset();
}

// A page whose pattern is slow on every row cannot hold the window: 停止搜索
// ends the page's reading once half the stop's grace has passed (1 s) and
// gives the inputs back within 2 s,
// closing the window ends it at once; the rows of page 1 stay until then.
TEST_F(MainWindowSearchTest, ASlowPageHoldsNeitherStopNorClose) {
  std::atomic<int> slow_sent{0};
  test_servers::LocalHttpServer server([&](httplib::Server& s) {
    s.Get(R"(/s/x/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.matches[1]);
      // Page 2: read whole, about half a minute of matching.
      res.set_content(test_servers::slow_pattern_site_page(n, 4000), "text/html; charset=utf-8");
      if (n == 2) ++slow_sent;
    });
  });
  SearchEngine engine;
  ASSERT_TRUE(parse_engine_definition(test_servers::slow_pattern_definition("站点S", server.host()),
                                      "slow.json", engine));
  for (const bool close : {false, true}) {
    slow_sent = 0;
    window_ = std::make_unique<MainWindow>(EngineCatalogue{engine});
    window_->show();
    SearchOptions patient;
    patient.page_read_time = 10min;  // only a stop or a cancel ends page 2's reading
    window_->search().set_options(patient);
    search("x");
    ResultListView* list = window_->tabs().selected_list();
    ASSERT_TRUE(testing::wait_until(
        [&] { return slow_sent > 0 && list->result_model()->rowCount() >= 2; }, 30s));
    pump_delay(300);  // page 2 is being read
    const auto asked = std::chrono::steady_clock::now();
    if (close) {
      QSignalSpy closed(window_.get(), &MainWindow::closed);
      window_->close();
      EXPECT_EQ(closed.count(), 1);
      EXPECT_FALSE(window_->search_running());
      // Not a speed goal: page 2 alone would hold the window half a minute.
      EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
    } else {
      QTest::mouseClick(stop_button(), Qt::LeftButton);
      ASSERT_TRUE(wait_for_end());
      // Half the stop's grace (1 s), then the reading ends.
      EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
      EXPECT_TRUE(inputs_enabled());
      EXPECT_GE(list->result_model()->rowCount(), 2);
    }
    window_.reset();
  }
}

// The filter line and the sorts of a merged list while its engines' rows
// arrive: the rows shown are always those that pass, and every row ends with
// the sources the core gives it.
TEST_F(MainWindowSearchTest, AMergedListFiltersAndSortsWhileRowsArrive) {
  DemoOptions options;
  options.latency = 300ms;
  open(options);
  search("电影", kAllEngines);
  ResultListView* list = window_->tabs().selected_list();
  const ResultListModel& model = *list->result_model();
  const std::string line = "4K -官方 >1GB";
  auto consistent = [&] { return shows_what_passes(*list, line); };
  ASSERT_TRUE(testing::wait_until([&] { return model.rowCount() > 0; }, 30s));
  testing::type_text(window_->tabs().filter_line_of(list), QString::fromStdString(line));
  int sorts_while_running = 0;
  int rows_at_last_sort = 0;
  ASSERT_TRUE(testing::wait_until(
      [&] {
        EXPECT_TRUE(consistent()) << model.rowCount();
        if (!window_->search_running()) return true;
        // A click on 大小 whenever rows arrived since the last one.
        if (!window_->sorter().busy() && model.rowCount() > rows_at_last_sort) {
          rows_at_last_sort = model.rowCount();
          Q_EMIT list->horizontalHeader()->sectionClicked(1);
          ++sorts_while_running;
        }
        return false;
      },
      60s));
  EXPECT_GE(sorts_while_running, 2);
  ASSERT_TRUE(testing::wait_until([&] { return !window_->sorter().busy(); }));
  EXPECT_TRUE(consistent());
  EXPECT_LT(list->shown_row_count(), model.rowCount());
  EXPECT_GT(list->shown_row_count(), 0);
  EXPECT_TRUE(status().startsWith(QStringLiteral("显示 %1 / 共 %2 条　引擎1 14/14页")
                                      .arg(list->shown_row_count())
                                      .arg(model.rowCount())))
      << status().toStdString();
  EXPECT_EQ(sources_by_key(model.rows()),
            sources_by_key(core_merged_rows(window_->engines(), "电影")));
}

TEST_F(MainWindowSearchTest, EnterStartsASearchWithTheChosenEngine) {
  open();
  engine_box()->setCurrentIndex(1);
  type_keyword("abc");
  testing::press_enter(search_box());
  ASSERT_EQ(tab_control()->count(), 2);
  EXPECT_EQ(tab_control()->tabText(1), "abc · 引擎2  ");
  ASSERT_TRUE(wait_for_end());
  EXPECT_GT(window_->tabs().list_of_tab(1)->result_model()->rowCount(), 0);
  EXPECT_GE(demo_.fetch_count(2, "abc", 1), 1);
  EXPECT_EQ(demo_.fetch_count(1, "abc", 1), 0);
}

// Engine 1's host refuses and its mirror, the demo sites, answers: the
// status bar names the mirror, the memory file keeps it, and the next search
// starts there.
TEST_F(MainWindowSearchTest, AMirrorAnswersForARefusedHostAndIsTriedFirstNextTime) {
  ASSERT_TRUE(demo_.start());
  EngineCatalogue engines = builtin_engines();
  engines[0].host = "127.0.0.1:" + std::to_string(test_servers::closed_port());
  engines[0].mirrors = {demo_.host()};
  QTemporaryDir state;
  const std::string memory_file = state.filePath("korvane/hosts.json").toStdString();
  EngineSetup setup;
  setup.host_memory_file = memory_file;
  window_ = std::make_unique<MainWindow>(std::move(engines), std::move(setup));
  window_->show();

  search("电影");
  ASSERT_TRUE(wait_for_end());
  const QString first = status();
  EXPECT_TRUE(first.endsWith(QString::fromStdString("引擎1 14/14页，经由 " + demo_.host())))
      << first.toStdString();
  RememberedHosts remembered;
  ASSERT_TRUE(read_remembered_hosts(memory_file, remembered));
  EXPECT_EQ(remembered, (RememberedHosts{{"引擎1", demo_.host()}}));

  search("电影");
  ASSERT_TRUE(wait_for_end());
  EXPECT_TRUE(status().endsWith("引擎1 14/14页")) << status().toStdString();
  EXPECT_EQ(demo_.fetch_count(1, "电影", 14), 2);
}

TEST_F(MainWindowSearchTest, NoHitsRemovesTheSearchsOwnTabAndTellsTheUser) {
  DemoOptions options;
  options.latency = 300ms;
  open(options);
  search("earlier");
  ASSERT_TRUE(wait_for_end());
  ResultListView* earlier = window_->tabs().list_of_tab(1);

  testing::MessageBoxCatcher boxes;
  search("nohits", 2);
  EXPECT_EQ(tab_control()->count(), 3);
  tab_control()->setCurrentIndex(1);  // the user looks at the earlier tab meanwhile
  ASSERT_TRUE(wait_for_end());
  ASSERT_TRUE(testing::wait_until([&] { return !boxes.texts.isEmpty(); }));

  ASSERT_EQ(tab_control()->count(), 2);
  EXPECT_EQ(tab_control()->tabText(1), "earlier · 引擎1  ");
  EXPECT_EQ(window_->tabs().list_registry(), std::vector<ResultListView*>{earlier});
  EXPECT_EQ(boxes.texts[0], "引擎2没有找到相关的结果\r\n\r\n换个关键词，或切换别的引擎搜索");
  EXPECT_EQ(boxes.captions[0], "提示");
  EXPECT_EQ(boxes.icons[0], QMessageBox::Information);
  EXPECT_TRUE(inputs_enabled());
  EXPECT_FALSE(stop_button()->isEnabled());
}

TEST_F(MainWindowSearchTest, AnUnreachableEngineTakesTheNoHitsPath) {
  open();
  demo_.stop();  // nothing listens on the engines' port any more
  testing::MessageBoxCatcher boxes;
  search("电影", 3);
  ASSERT_TRUE(wait_for_end());
  ASSERT_TRUE(testing::wait_until([&] { return !boxes.texts.isEmpty(); }));
  EXPECT_TRUE(boxes.texts[0].startsWith("引擎3暂不可用"));
  EXPECT_EQ(tab_control()->count(), 1);
}

TEST_F(MainWindowSearchTest, StopFetchesNoFurtherPagesAndTheSearchEndsAsUsual) {
  DemoOptions options;
  options.latency = 300ms;  // a round of five pages takes this long: time to stop
  open(options);
  search("电影");
  ResultListView* list = window_->tabs().selected_list();
  ASSERT_TRUE(testing::wait_until([&] { return list->result_model()->rowCount() > 0; }, 30s));
  QTest::mouseClick(stop_button(), Qt::LeftButton);
  EXPECT_FALSE(stop_button()->isEnabled());
  EXPECT_FALSE(start_button()->isEnabled());  // until the search has ended
  ASSERT_TRUE(wait_for_end());
  EXPECT_TRUE(inputs_enabled());
  EXPECT_FALSE(stop_button()->isEnabled());
  EXPECT_EQ(demo_.fetch_count(1, "电影", 14), 0);  // the last page was never asked for
  EXPECT_EQ(links(*list->result_model()).size(),
            static_cast<size_t>(list->result_model()->rowCount()));
}

// A site that holds its pages cannot hold the inputs: a stop aborts the
// requests in flight after a short grace, and the rows found stay.
TEST_F(MainWindowSearchTest, StopBringsTheInputsBackWhileASiteHoldsItsPages) {
  DemoOptions options;
  options.stall_pages = {2, 3, 4, 5, 6};  // held until the server stops
  open(options);
  SearchOptions patient;
  patient.page_timeout_seconds = 3600;  // only an abort can end these requests
  patient.stop_grace = 500ms;
  window_->search().set_options(patient);
  search("电影");
  ResultListView* list = window_->tabs().selected_list();
  ASSERT_TRUE(testing::wait_until([&] { return demo_.stalled_requests() >= 5; }, 30s));
  ASSERT_TRUE(testing::wait_until([&] { return list->result_model()->rowCount() > 0; }, 30s));
  const int rows = list->result_model()->rowCount();
  QTest::mouseClick(stop_button(), Qt::LeftButton);
  ASSERT_TRUE(wait_for_end());
  EXPECT_TRUE(inputs_enabled());
  EXPECT_EQ(list->result_model()->rowCount(), rows);
  EXPECT_EQ(tab_control()->count(), 2);  // the list stays
}

TEST_F(MainWindowSearchTest, NoTabIsDeletedDuringASearch) {
  DemoOptions options;
  options.latency = 100ms;
  open(options);
  search("电影");
  testing::MessageBoxCatcher boxes;
  QTest::mouseClick(find<QWidget>("图形按钮_删除子夹"), Qt::LeftButton);
  ASSERT_TRUE(testing::wait_until([&] { return !boxes.texts.isEmpty(); }));
  EXPECT_EQ(boxes.texts[0], "搜索完毕后才可删除子夹");
  EXPECT_EQ(tab_control()->count(), 2);
  ASSERT_TRUE(wait_for_end());
  window_->delete_search_tab();
  EXPECT_EQ(tab_control()->count(), 1);
}

TEST_F(MainWindowSearchTest, ASearchCutShortByThePageCapSaysSo) {
  open();
  SearchOptions options;
  options.max_pages = 3;
  window_->search().set_options(options);
  search("电影");  // 137 hits want 14 pages
  ASSERT_TRUE(wait_for_end());
  EXPECT_EQ(demo_.fetch_count(1, "电影", 3), 1);
  EXPECT_EQ(demo_.fetch_count(1, "电影", 4), 0);
  window_->result_count_tick();
  EXPECT_TRUE(window_->panel_text(2).contains("只取前 3 页（共 14 页）"))
      << window_->panel_text(2).toStdString();
}

TEST_F(MainWindowSearchTest, ClosingDuringASearchCancelsItAtOnce) {
  DemoOptions options;
  options.stall_pages = {2, 3, 4, 5, 6};  // held until the server stops
  open(options);
  SearchOptions patient;
  patient.page_timeout_seconds = 3600;  // only an abort can end these requests
  window_->search().set_options(patient);
  search("电影");
  ASSERT_TRUE(testing::wait_until([&] { return demo_.stalled_requests() > 0; }, 30s));
  QSignalSpy closed(window_.get(), &MainWindow::closed);
  window_->close();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(window_->search_running());
  pump_delay(50);  // reports of the cancelled search, if any were queued, are dropped
  window_.reset();
}

}  // namespace
}  // namespace korvane
