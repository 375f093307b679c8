// The local library: every row any search found, kept in one SQLite file so
// that it can be searched again without a network.
//
// A torrent is one entry, by row_key (its normalised info-hash): the name,
// size and link of the first time it was seen, the engines that gave it, the
// keywords whose searches found it, and when it was first and last seen. Rows
// without a well-formed hash cannot be told apart and are not kept.
//
// The file is in WAL mode; every write is one short transaction, and a writer
// that finds the file busy waits for up to five seconds, so two programs can
// write at once. A file that is not a library, is damaged, or comes from a
// newer version of the program is never written to: open() says so.
//
// A library that cannot be written (a read-only file system, a file or
// folder without write permission) is opened read-only: searching it works,
// and every write says that the library is read-only.
//
// One ResultLibrary is one connection: use it from one thread at a time.
#ifndef KORVANE_LIBRARY_RESULT_LIBRARY_H_
#define KORVANE_LIBRARY_RESULT_LIBRARY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "text/status.h"
#include "torrent/result_row.h"
#include "torrent/swarm_result.h"

struct sqlite3;

namespace korvane {

// library.sqlite in the program's data folder (user_folders.h), "" when
// there is none.
std::string library_path();

class ResultLibrary {
 public:
  // The schema version this program writes; a file of a higher one is left
  // alone.
  static constexpr int kSchemaVersion = 2;

  // Opens the library at `path`, creating the file and its folder when they
  // do not exist and bringing an older schema up to date. A library that
  // exists but cannot be written is opened read-only (read_only()).
  static Status open(const std::string& path, std::unique_ptr<ResultLibrary>* library);
  ~ResultLibrary();
  ResultLibrary(const ResultLibrary&) = delete;
  ResultLibrary& operator=(const ResultLibrary&) = delete;

  // Adds one page's rows, found by `engine` for `keyword`, seen at `when`
  // (seconds since the epoch), in one transaction. A known torrent gets its
  // last-seen time, the engine and the keyword added; its texts and its
  // first-seen time stay. `new_keys`, when given, receives the keys of the
  // rows that no search of `keyword` had found before.
  Status add_rows(std::string_view keyword, std::string_view engine, const ResultTable& rows,
                  int64_t when, std::vector<std::string>* new_keys = nullptr);
  // Whether a search of `keyword` was recorded (record_search) before.
  Status searched_before(std::string_view keyword, bool* searched);

  // The keys (row_key) of the torrents that searches of `keyword` found
  // before, and whether `keyword` was searched before at all.
  Status known_keys(std::string_view keyword, std::unordered_set<std::string>* keys,
                    bool* searched_before);
  // Records that a search of `keyword` ended at `when`.
  Status record_search(std::string_view keyword, int64_t when);

  // The torrents whose names hold every word of `text` (white space between
  // words; letter case of Latin letters ignored), most recently seen first,
  // each with its engines as sources. With `first_seen`, the time each row
  // was first seen (Unix seconds) goes there, one per row; a `limit` of 0 or
  // more keeps only that many rows. An empty `text` gives every torrent.
  Status search(std::string_view text, ResultTable* rows,
                std::vector<int64_t>* first_seen = nullptr, int64_t limit = -1);

  // Keeps what a check of a torrent's swarm found, by the torrent's hash,
  // whether or not the library holds the torrent yet. A check that got no
  // metadata keeps the files, name and sizes an earlier check found (they
  // cannot change for a hash) and replaces the rest. A result without a
  // well-formed hash is not kept.
  Status add_swarm_check(const SwarmResult& check);
  // The checks kept for the torrents of `keys` (row_key), by key; keys
  // without a check are left out.
  Status swarm_checks(const std::vector<std::string>& keys,
                      std::unordered_map<std::string, SwarmResult>* checks);
  // Drops the torrents seen longest ago until at most `max_rows` remain.
  // The checks of torrents no longer kept go with them, unless they were
  // made after the oldest torrent kept was last seen.
  Status limit_rows(int64_t max_rows);
  // Drops every torrent, search and check.
  Status clear();
  Status count_rows(int64_t* rows);

  // Whether writing is impossible: every write then fails, saying so.
  bool read_only() const { return read_only_; }
  // "本地库 <path> 是只读的", as messages name a library that cannot be
  // written.
  std::string read_only_text() const;

 private:
  struct Statements;  // prepared once, used for every page

  explicit ResultLibrary(sqlite3* db, std::string path, bool read_only);
  // Opens an existing library that cannot be written.
  static Status open_read_only(const std::string& path, std::unique_ptr<ResultLibrary>* library);
  // Reads the schema version; refuses a file that is not a library of ours
  // or of a newer release.
  Status check_schema(int* version);
  // The failure of a write to a read-only library, `what` ("无法写入").
  Status refuse_write(const char* what) const;
  Status exec(const char* sql);
  // "本地库 <path>", as messages name it.
  std::string name() const;
  Status failure(const std::string& what) const;

  sqlite3* db_;
  std::string path_;
  bool read_only_ = false;
  std::unique_ptr<Statements> statements_;
};

}  // namespace korvane

#endif  // KORVANE_LIBRARY_RESULT_LIBRARY_H_
