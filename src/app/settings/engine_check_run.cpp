#include "app/settings/engine_check_run.h"

#include <QMetaObject>

namespace korvane {

EngineCheckRun::EngineCheckRun(SearchEngine engine, std::string keyword, PageFetcher fetcher,
                               int timeout_seconds, QObject* context, Done done) {
  thread_ =
      std::thread([cancelled = cancelled_, engine = std::move(engine), keyword = std::move(keyword),
                   fetcher = std::move(fetcher), timeout_seconds, context, done = std::move(done)] {
        EngineCheckResult result;
        result.samples = static_cast<int>(engine.samples.size());
        result.sample_differences = check_engine_samples(engine, &result.sample_warnings);
        result.url = first_page_address(engine, keyword);
        result.live = check_engine_live(engine, keyword, fetcher, timeout_seconds, *cancelled);
        if (*cancelled) return;
        // The flag is read again on the context's thread: a cancel that came
        // while the result was queued still keeps `done` from running. A call
        // still queued when the context is destroyed is dropped.
        QMetaObject::invokeMethod(
            context,
            [cancelled, done, result = std::move(result)] {
              if (!*cancelled) done(result);
            },
            Qt::QueuedConnection);
      });
}

EngineCheckRun::~EngineCheckRun() {
  cancel();
  if (thread_.joinable()) thread_.join();
}

}  // namespace korvane
