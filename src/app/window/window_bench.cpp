// The window on the offscreen platform: the longest time the UI thread is
// blocked while a 1,000-page search at zero latency fills a list, while the
// filled list (about 10,000 rows) is sorted by size and by name, and while a
// filter is typed into it; and the memory each row of the filled list takes
// (growth of the resident set ÷ rows). A 1 ms timer beats on the UI thread;
// the longest gap between two beats is the longest block. Three runs; each
// figure is their median, with the worst beside it.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/results/column_sorter.h"
#include "app/testing/test_support.h"
#include "app/window/main_window.h"
#include "demo/demo_sites.h"
#include "engine/engine_catalogue.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Resident set in bytes, after free memory went back to the system.
double resident_bytes() {
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// The UI thread's own CPU time so far.
Clock::duration thread_cpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

double milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Gaps between beats of a 1 ms timer on the UI thread while it runs: the
// longest in wall time, and the longest in the UI thread's own CPU time (its
// work between two beats, without the time other programs of this shared
// machine held the core).
class Heartbeat {
 public:
  Heartbeat() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      const auto cpu = thread_cpu();
      longest_wall_ = std::max(longest_wall_, now - last_);
      if (cpu - last_cpu_ > longest_busy_) {
        longest_busy_ = cpu - last_cpu_;
        longest_busy_end_ = now;
      }
      last_ = now;
      last_cpu_ = cpu;
    });
  }
  void start() {
    longest_wall_ = longest_busy_ = {};
    last_ = Clock::now();
    last_cpu_ = thread_cpu();
    timer_.start();
  }
  void stop() {
    timer_.stop();
    stopped_ = Clock::now();
  }
  // How long before stop() the longest block ended.
  double longest_busy_before_stop_ms() const { return milliseconds(stopped_ - longest_busy_end_); }
  double longest_wall_ms() const { return milliseconds(longest_wall_); }
  double longest_busy_ms() const { return milliseconds(longest_busy_); }

 private:
  QTimer timer_;
  Clock::time_point last_;
  Clock::duration last_cpu_{};
  Clock::duration longest_wall_{};
  Clock::duration longest_busy_{};
  Clock::time_point longest_busy_end_;
  Clock::time_point stopped_;
};

void BM_Window(benchmark::State& state) {
  testing::test_app();
  DemoOptions options;
  options.hits = {9990, 95, 64, 83};  // engine 1: 1,000 pages
  DemoSites demo;
  if (!demo.start(options)) return state.SkipWithError("demo sites did not start");
  EngineCatalogue engines = builtin_engines();
  apply_host_overrides(engines, demo.host_overrides());
  MainWindow window(std::move(engines));
  window.show();
  auto* box = window.findChild<QLineEdit*>(QStringLiteral("编辑框_搜索内容"));
  auto* engine_box = window.findChild<QComboBox*>(QStringLiteral("组合框_引擎"));
  if (box == nullptr || engine_box == nullptr) return state.SkipWithError("no search box");
  // A message box would hold the bench: closed at once, and the run fails.
  testing::MessageBoxCatcher boxes;
  auto search = [&](int engine, const QString& keyword) {
    engine_box->setCurrentIndex(engine - 1);
    testing::type_text(box, QStringLiteral("x"));  // typing takes the hint away
    box->setText(keyword);
    window.start_search();
    return testing::wait_until([&] { return !window.search_running(); }, 300s);
  };
  // A first search of the same size loads what every search needs once (the
  // pool, connections, glyphs), so that what the measured one adds is its rows.
  if (!search(1, QStringLiteral("预热"))) return state.SkipWithError("warm-up search hung");
  testing::wait_until([] { return false; }, 200ms);

  Heartbeat heartbeat;
  // Per phase and run: the longest block (the UI thread's CPU time between
  // two beats) and the longest gap in wall time.
  std::map<std::string, std::vector<double>> samples;
  auto note = [&](const std::string& phase) {
    heartbeat.stop();
    samples[phase + "_block_ms"].push_back(heartbeat.longest_busy_ms());
    samples[phase + "_gap_ms"].push_back(heartbeat.longest_wall_ms());
  };
  for (auto _ : state) {
    const double before = resident_bytes();
    heartbeat.start();
    if (!search(1, QStringLiteral("电影"))) return state.SkipWithError("search hung");
    note("fill");
    // Near 0 when the longest block came with the end of the search.
    samples["fill_block_before_end_ms"].push_back(heartbeat.longest_busy_before_stop_ms());
    testing::wait_until([] { return false; }, 200ms);
    ResultListView* list = window.tabs().selected_list();
    const double rows = list->result_model()->rowCount();
    samples["rows"].push_back(rows);
    samples["bytes_per_row"].push_back((resident_bytes() - before) / rows);

    for (const auto& [column, phase] : {std::pair{1, "size_sort"}, std::pair{0, "name_sort"}}) {
      heartbeat.start();
      Q_EMIT list->horizontalHeader()->sectionClicked(column);
      testing::wait_until([&] { return !window.sorter().busy(); }, 60s);
      testing::wait_until([] { return false; }, 100ms);
      note(phase);
    }

    // A filter typed at one character every 30 ms.
    QLineEdit* filter = window.tabs().filter_line_of(list);
    const QString line = QStringLiteral("电影 -官方 >1GB");
    heartbeat.start();
    for (const QChar c : line) {
      testing::type_text(filter, QString(c));
      testing::wait_until([] { return false; }, 30ms);
    }
    testing::wait_until([] { return false; }, 200ms);
    note("filter");
    state.SetIterationTime(samples["fill_block_ms"].back() / 1000.0);
  }
  if (!boxes.texts.isEmpty()) {
    return state.SkipWithError(("message box: " + boxes.texts.front().toStdString()).c_str());
  }
  // The median of the runs, and the worst beside it: on a shared machine one
  // run in several meets an interrupt storm or another program's burst.
  for (auto& [name, values] : samples) {
    std::sort(values.begin(), values.end());
    state.counters[name] = values[values.size() / 2];
    state.counters[name + "_worst"] = values.back();
  }
  window.close();
  testing::wait_until([] { return false; }, 50ms);
}
BENCHMARK(BM_Window)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
