#include "library/library_writer.h"

#include <chrono>

#include "torrent/row_key.h"

namespace korvane {

namespace {

// Seconds since the epoch, now.
int64_t library_clock() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

LibraryWriter::LibraryWriter(std::unique_ptr<ResultLibrary> library)
    : library_(std::move(library)), thread_([this] { run(); }) {}

LibraryWriter::~LibraryWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void LibraryWriter::add(std::string keyword, std::string engine, ResultTable rows, Written written,
                        Checked checked) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(keyword), std::move(engine), std::move(rows), 0, std::move(written),
                      std::move(checked)});
  }
  changed_.notify_all();
}

void LibraryWriter::finish_search(std::string keyword, int64_t max_rows) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(keyword), "", {}, max_rows, {}, {}});
  }
  changed_.notify_all();
}

void LibraryWriter::add_swarm_check(SwarmResult check) {
  {
    std::lock_guard lock(mutex_);
    Job job;
    job.check = std::make_shared<const SwarmResult>(std::move(check));
    queue_.push_back(std::move(job));
  }
  changed_.notify_all();
}

void LibraryWriter::when_written(std::function<void()> done) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({"", "", {}, 0, {}, {}, std::move(done)});
  }
  changed_.notify_all();
}

void LibraryWriter::flush() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.empty() && !writing_; });
}

Status LibraryWriter::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

Status LibraryWriter::write(const Job& job) {
  if (job.check) return library_->add_swarm_check(*job.check);
  const int64_t now = library_clock();
  if (!job.engine.empty()) {
    std::vector<std::string> new_keys;
    bool searched = false;
    Status s = library_->add_rows(job.keyword, job.engine, job.rows, now,
                                  job.written ? &new_keys : nullptr);
    if (s && job.written) s = library_->searched_before(job.keyword, &searched);
    if (s && job.written) job.written(std::move(new_keys), searched);
    if (s && job.checked) {
      std::vector<std::string> keys;
      keys.reserve(job.rows.size());
      for (const ResultRow& row : job.rows) {
        if (std::string key = row_key(row); !key.empty()) keys.push_back(std::move(key));
      }
      std::unordered_map<std::string, SwarmResult> checks;
      s = library_->swarm_checks(keys, &checks);
      if (s && !checks.empty()) job.checked(std::move(checks));
    }
    return s;
  }
  Status s = library_->record_search(job.keyword, now);
  if (s && job.max_rows > 0) s = library_->limit_rows(job.max_rows);
  return s;
}

void LibraryWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left to write
    Job job = std::move(queue_.front());
    queue_.pop_front();
    if (job.barrier) {
      writing_ = true;
      lock.unlock();
      job.barrier();
      lock.lock();
      writing_ = false;
    } else if (status_) {  // a failed library takes nothing more
      writing_ = true;
      lock.unlock();
      const Status written = write(job);
      lock.lock();
      writing_ = false;
      if (!written) status_ = written;
    }
    changed_.notify_all();
  }
}

}  // namespace korvane
