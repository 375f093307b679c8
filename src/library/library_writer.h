// Adding a search's rows to the library on a thread of its own, so that the
// thread that receives them (a search worker, the window's) never waits for
// the disk. Rows are written in the order they were handed over, one
// transaction per batch.
//
// The first failure is kept and later batches are dropped: status() tells
// what went wrong, once, and the search goes on without the library.
//
// Every member function is safe to call from any thread.
#ifndef KORVANE_LIBRARY_LIBRARY_WRITER_H_
#define KORVANE_LIBRARY_LIBRARY_WRITER_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "library/result_library.h"

namespace korvane {

class LibraryWriter {
 public:
  explicit LibraryWriter(std::unique_ptr<ResultLibrary> library);
  // Writes what is queued, then stops.
  ~LibraryWriter();
  LibraryWriter(const LibraryWriter&) = delete;
  LibraryWriter& operator=(const LibraryWriter&) = delete;

  // Called on the writer's thread once a page is written: the keys of its
  // rows that no search of the keyword had found before, and whether the
  // keyword had been searched before at all.
  using Written = std::function<void(std::vector<std::string> new_keys, bool searched_before)>;

  // Called on the writer's thread once a page is written: the checks the
  // library keeps for its rows, by key (row_key); not called when it keeps
  // none.
  using Checked = std::function<void(std::unordered_map<std::string, SwarmResult> checks)>;

  // Queues one page's rows of a search of `keyword` by `engine`.
  void add(std::string keyword, std::string engine, ResultTable rows, Written written = {},
           Checked checked = {});
  // Queues the end of a search of `keyword`: recorded as searched now, and
  // the library cut down to `max_rows` torrents (none when 0).
  void finish_search(std::string keyword, int64_t max_rows);
  // Queues what a check of a torrent's swarm found (ResultLibrary::add_swarm_check).
  void add_swarm_check(SwarmResult check);
  // Calls `done` on the writer's thread once everything queued before it
  // is written (or dropped after a failure): a reader that must see what was
  // found so far waits for it without blocking its own thread.
  void when_written(std::function<void()> done);
  // Waits until everything queued so far is written (or dropped after a
  // failure).
  void flush();
  // OK, or the first failure.
  Status status() const;

 private:
  struct Job {
    std::string keyword;
    std::string engine;  // "" for the end of a search
    ResultTable rows;
    int64_t max_rows = 0;
    Written written;
    Checked checked{};
    std::function<void()> barrier{};             // set for when_written
    std::shared_ptr<const SwarmResult> check{};  // set for add_swarm_check
  };
  void run();
  Status write(const Job& job);

  std::unique_ptr<ResultLibrary> library_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;
  bool writing_ = false;
  bool stopping_ = false;
  Status status_;
  std::thread thread_;
};

}  // namespace korvane

#endif  // KORVANE_LIBRARY_LIBRARY_WRITER_H_
