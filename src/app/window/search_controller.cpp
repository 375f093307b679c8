#include "app/window/search_controller.h"

#include <QMetaObject>
#include <algorithm>
#include <cstdio>

namespace korvane {

// Forwards the reports of one engine's search to the controller's thread,
// tagged with the search's id and the engine's place. Called on the search's
// threads.
class SearchController::Bridge : public SearchObserver {
 public:
  Bridge(SearchController* controller, uint64_t search_id, size_t engine, std::string label,
         ResultListModel* model, LibraryWriter* library, std::string keyword)
      : controller_(controller),
        search_id_(search_id),
        engine_(engine),
        label_(std::move(label)),
        model_(model),
        library_(library),
        keyword_(std::move(keyword)) {}

  void on_rows(int, const ResultTable& rows) override {
    controller_->queue_rows(search_id_, engine_, PackedBatch::pack(rows));
    if (library_ == nullptr) return;
    // Written on the library's thread after the rows are queued to the model
    // above, so the marks find their rows there.
    library_->add(
        keyword_, label_, rows,
        [c = controller_, model = model_](std::vector<std::string> keys, bool searched) {
          if (!searched || keys.empty()) return;
          QMetaObject::invokeMethod(
              c,
              [model, keys = std::move(keys)] {
                if (model) model->mark_new(keys);
              },
              Qt::QueuedConnection);
        },
        // The checks kept for the page's rows fill their 做种 and 下载.
        [c = controller_, model = model_](std::unordered_map<std::string, SwarmResult> checks) {
          QMetaObject::invokeMethod(
              c,
              [model, checks = std::move(checks)] {
                if (!model) return;
                for (const auto& [key, check] : checks) model->set_check(check);
              },
              Qt::QueuedConnection);
        });
  }
  // The window reads each engine's progress through health() on its timer.
  void on_progress(const SearchProgress&) override {}
  void on_page_cap(int wanted, int fetched) override {
    post([c = controller_, id = search_id_, e = engine_, wanted, fetched] {
      c->on_page_cap(id, e, wanted, fetched);
    });
  }
  void on_finished(SearchOutcome outcome, const std::string&) override {
    post([c = controller_, id = search_id_, e = engine_, outcome] {
      c->on_finished(id, e, outcome);
    });
  }

 private:
  template <typename F>
  void post(F&& call) {
    // The controller is the context object: a call still queued when it is
    // destroyed is dropped.
    QMetaObject::invokeMethod(controller_, std::forward<F>(call), Qt::QueuedConnection);
  }

  SearchController* const controller_;
  const uint64_t search_id_;
  const size_t engine_;
  const std::string label_;
  const QPointer<ResultListModel> model_;
  LibraryWriter* const library_;
  const std::string keyword_;
};

struct SearchController::EngineSearch {
  std::unique_ptr<Bridge> bridge;  // declared first: outlives run
  std::unique_ptr<SearchRun> run;
  bool ended = false;
  SearchOutcome outcome = SearchOutcome::kFinished;
};

SearchController::SearchController(QObject* parent)
    : QObject(parent), fetcher_(web_page_fetcher()) {
  flush_timer_.setSingleShot(true);
  connect(&flush_timer_, &QTimer::timeout, this, &SearchController::flush_rows);
}

SearchController::~SearchController() { cancel(); }

bool SearchController::start(const std::vector<SearchEngine>& engines, const std::string& keyword,
                             ResultListModel* model, bool with_sources) {
  if (running() || model == nullptr || engines.empty()) return false;
  std::vector<std::string> labels;
  if (with_sources) {
    for (const SearchEngine& engine : engines) labels.push_back(engine.label);
  }
  model->reset(std::move(labels));
  model_ = model;
  with_sources_ = with_sources;
  stopped_ = false;
  keyword_ = keyword;
  last_health_.clear();
  ++search_id_;
  // The model holds the rows; the runs keep none of their own.
  SearchOptions options = options_;
  options.keep_rows = false;
  host_memory_.emplace(host_memory_file_);
  if (!host_memory_->problem().empty() && !host_memory_problem_said_) {
    std::fprintf(stderr, "korvane: %s\n", host_memory_->problem().c_str());
    host_memory_problem_said_ = true;
  }
  for (size_t i = 0; i < engines.size(); ++i) {
    auto search = std::make_unique<EngineSearch>();
    search->bridge =
        std::make_unique<Bridge>(this, search_id_, i, engines[i].label, model, library_, keyword);
    search->run = std::make_unique<SearchRun>(host_memory_->ordered(engines[i]), keyword,
                                              *search->bridge, options, fetcher_);
    engines_.push_back(std::move(search));
  }
  for (auto& search : engines_) search->run->start();
  return true;
}

void SearchController::stop() {
  if (!running()) return;
  stopped_ = true;
  for (auto& search : engines_) search->run->stop();
}

void SearchController::cancel() {
  if (!running()) return;
  // Every engine is told first, so that all of them wind down together.
  for (auto& search : engines_) search->run->cancel();
  end_runs();
}

void SearchController::end_runs() {
  for (auto& search : engines_) search->run->wait();
  last_health_.clear();
  for (auto& search : engines_) last_health_.push_back(search->run->health());
  remember_answering_hosts();
  engines_.clear();  // each run before its bridge
  ++search_id_;      // reports still queued belong to no search now
  {
    std::lock_guard lock(queue_mutex_);
    queued_rows_.clear();
  }
  if (library_ != nullptr) library_->finish_search(keyword_, library_max_rows_);
}

void SearchController::remember_answering_hosts() {
  for (auto& search : engines_) {
    const Status noted =
        host_memory_->note_answer(search->run->engine(), search->run->answered_host());
    if (!noted) {
      std::fprintf(stderr, "korvane: %s\n", noted.message().c_str());
      return;
    }
  }
}

std::vector<EngineHealth> SearchController::health() const {
  if (!running()) return last_health_;
  std::vector<EngineHealth> health;
  health.reserve(engines_.size());
  for (const auto& search : engines_) health.push_back(search->run->health());
  return health;
}

void SearchController::queue_rows(uint64_t search_id, size_t engine, PackedBatch rows) {
  bool first = false;
  {
    std::lock_guard lock(queue_mutex_);
    first = queued_rows_.empty();
    queued_rows_.push_back({search_id, engine, std::move(rows)});
  }
  // One flush for the pages queued until it runs; the controller is the
  // context object, so a call still queued when it is destroyed is dropped.
  if (first) {
    QMetaObject::invokeMethod(this, &SearchController::schedule_flush, Qt::QueuedConnection);
  }
}

void SearchController::schedule_flush() {
  if (flush_timer_.isActive()) return;
  const qint64 since = since_flush_.isValid() ? since_flush_.elapsed() : kRowsInterval;
  if (since >= kRowsInterval) {
    flush_rows();
  } else {
    flush_timer_.start(static_cast<int>(kRowsInterval - since));
  }
}

void SearchController::flush_rows() {
  flush_timer_.stop();
  since_flush_.start();
  std::vector<QueuedRows> queued;
  {
    std::lock_guard lock(queue_mutex_);
    queued.swap(queued_rows_);
  }
  std::erase_if(queued, [&](const QueuedRows& each) { return each.search_id != search_id_; });
  if (!model_) return;
  // A run of pages of one engine goes in as one batch.
  for (size_t i = 0; i < queued.size();) {
    PackedBatch run = std::move(queued[i].rows);
    const size_t engine = queued[i].engine;
    for (++i; i < queued.size() && (!with_sources_ || queued[i].engine == engine); ++i) {
      run.append(std::move(queued[i].rows));
    }
    if (with_sources_) {
      model_->merge_packed(engine, std::move(run));
    } else {
      model_->append_new_packed(std::move(run));
    }
  }
}

void SearchController::on_page_cap(uint64_t search_id, size_t engine, int wanted, int fetched) {
  if (search_id != search_id_) return;
  Q_EMIT page_capped(QString::fromStdString(engines_[engine]->run->engine().label), wanted,
                     fetched);
}

void SearchController::on_finished(uint64_t search_id, size_t engine, SearchOutcome outcome) {
  if (search_id != search_id_) return;
  flush_rows();  // the engine's last rows were queued before this report
  EngineSearch& search = *engines_[engine];
  search.ended = true;
  search.outcome = outcome;
  search.run->wait();  // its last report is in: its threads end now
  const bool all_ended =
      std::all_of(engines_.begin(), engines_.end(), [](const auto& each) { return each->ended; });
  if (!all_ended) return;
  const bool all_no_hits = std::all_of(engines_.begin(), engines_.end(), [](const auto& each) {
    return each->outcome == SearchOutcome::kNoHits;
  });
  end_runs();
  const bool any_rows = std::any_of(last_health_.begin(), last_health_.end(),
                                    [](const EngineHealth& h) { return h.rows > 0; });
  // A search stopped before any engine gave a row keeps its tab: what the
  // engines would have said is unknown.
  const bool no_hits = !any_rows && (all_no_hits || !stopped_);
  if (!no_hits && model_) model_->remove_repeated_rows();
  Q_EMIT finished(no_hits ? SearchOutcome::kNoHits : SearchOutcome::kFinished);
}

}  // namespace korvane

// The meta-object code beside the class, so that the static library links
// each class only where it is used.
#include "moc_search_controller.cpp"
