// One check of an engine on a thread of its own: its sample pages, then a
// live search for a test word. The result comes back on the thread of a
// context object, through its event loop, so the window never waits for the
// network. Destroying the run cancels the live request and joins the thread.
#ifndef KORVANE_APP_ENGINE_CHECK_RUN_H_
#define KORVANE_APP_ENGINE_CHECK_RUN_H_

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "search/engine_check.h"

namespace korvane {

struct EngineCheckResult {
  int samples = 0;  // sample pages the engine has
  // One line per difference from what a sample must give; empty: all pass.
  std::vector<std::string> sample_differences;
  // Patterns that were slow on a sample, one line each.
  std::vector<std::string> sample_warnings;
  std::string url;  // the first page asked for
  LiveCheck live;
};

class EngineCheckRun {
 public:
  using Done = std::function<void(const EngineCheckResult& result)>;

  // Starts the check of `engine` for `keyword` through `fetcher`. `done` runs
  // on `context`'s thread once the check has ended, unless the run was
  // cancelled or destroyed first, or `context` is gone. `context` must
  // outlive the run.
  EngineCheckRun(SearchEngine engine, std::string keyword, PageFetcher fetcher, int timeout_seconds,
                 QObject* context, Done done);
  // Cancels and joins.
  ~EngineCheckRun();
  EngineCheckRun(const EngineCheckRun&) = delete;
  EngineCheckRun& operator=(const EngineCheckRun&) = delete;

  // Aborts the live request; `done` is not called any more.
  void cancel() { *cancelled_ = true; }

 private:
  // Shared with a result still queued, which may outlive the run.
  std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;
};

}  // namespace korvane

#endif  // KORVANE_APP_ENGINE_CHECK_RUN_H_
