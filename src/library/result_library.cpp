#include "library/result_library.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "library/transaction.h"
#include "text/size_text.h"
#include "text/text_utils.h"
#include "torrent/info_hash.h"
#include "torrent/row_key.h"
#include "user/user_folders.h"

namespace korvane {
namespace {

// Each step brings the schema from version i to i + 1; a later release adds
// steps and never changes one that has shipped.
const char* const kMigrations[] = {
    R"sql(
CREATE TABLE torrents(
  id INTEGER PRIMARY KEY,
  key TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  size TEXT NOT NULL,
  size_bytes REAL,
  magnet TEXT NOT NULL,
  first_seen INTEGER NOT NULL,
  last_seen INTEGER NOT NULL);
CREATE INDEX torrents_by_last_seen ON torrents(last_seen);
CREATE TABLE sources(
  torrent INTEGER NOT NULL REFERENCES torrents(id) ON DELETE CASCADE,
  engine TEXT NOT NULL,
  PRIMARY KEY(torrent, engine)) WITHOUT ROWID;
CREATE TABLE found_by(
  keyword TEXT NOT NULL,
  torrent INTEGER NOT NULL REFERENCES torrents(id) ON DELETE CASCADE,
  PRIMARY KEY(keyword, torrent)) WITHOUT ROWID;
CREATE INDEX found_by_torrent ON found_by(torrent);
CREATE TABLE searches(
  keyword TEXT PRIMARY KEY,
  last_search INTEGER NOT NULL) WITHOUT ROWID;
CREATE VIRTUAL TABLE names USING fts5(
  name, content='torrents', content_rowid='id', tokenize='trigram');
CREATE TRIGGER torrents_added AFTER INSERT ON torrents BEGIN
  INSERT INTO names(rowid, name) VALUES (new.id, new.name);
END;
CREATE TRIGGER torrents_dropped AFTER DELETE ON torrents BEGIN
  INSERT INTO names(names, rowid, name) VALUES ('delete', old.id, old.name);
END;
CREATE TRIGGER torrents_renamed AFTER UPDATE OF name ON torrents BEGIN
  INSERT INTO names(names, rowid, name) VALUES ('delete', old.id, old.name);
  INSERT INTO names(rowid, name) VALUES (new.id, new.name);
END;
)sql",
    R"sql(
CREATE TABLE swarm_checks(
  key TEXT PRIMARY KEY,
  checked_at INTEGER NOT NULL,
  verdict INTEGER NOT NULL,
  failure INTEGER NOT NULL,
  seeders INTEGER NOT NULL,
  leechers INTEGER NOT NULL,
  seconds REAL NOT NULL,
  name TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  piece_bytes INTEGER NOT NULL,
  private INTEGER NOT NULL,
  files TEXT NOT NULL,
  warnings TEXT NOT NULL) WITHOUT ROWID;
)sql",
};
static_assert(std::size(kMigrations) == ResultLibrary::kSchemaVersion);

constexpr int kBusyMilliseconds = 5000;
// The trigram index finds words of three characters or more.
constexpr size_t kShortestIndexedWord = 3;

// A prepared statement, finalised when it goes.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) {
    sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ready() const { return stmt_ != nullptr; }
  void bind(int i, std::string_view text) {
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void bind(int i, int64_t value) { sqlite3_bind_int64(stmt_, i, value); }
  void bind(int i, double value) { sqlite3_bind_double(stmt_, i, value); }
  void bind_null(int i) { sqlite3_bind_null(stmt_, i); }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return sqlite3_step(stmt_); }
  void reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  std::string text(int column) const {
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    return text == nullptr ? std::string()
                           : std::string(reinterpret_cast<const char*>(text),
                                         static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
  }
  int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  double real(int column) const { return sqlite3_column_double(stmt_, column); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Switches the file to WAL, once for good: whichever program opens a new
// file first does it. SQLite runs no busy handler for the switch, which needs
// the file to itself, so a program that finds another one in the file (both
// opening a new library at once) tries again until the busy time-out.
Status use_write_ahead_log(sqlite3* db, const std::string& name) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyMilliseconds);
  for (int pause = 1;; pause = std::min(pause * 2, 50)) {
    int code = SQLITE_OK;
    std::string message;
    for (const char* sql : {"PRAGMA journal_mode", "PRAGMA journal_mode=WAL"}) {
      Statement mode(db, sql);
      code = mode.ready() ? mode.step() : sqlite3_errcode(db);
      if (code == SQLITE_ROW && mode.text(0) == "wal") return Status::success();
      message = sqlite3_errmsg(db);
    }
    // SQLITE_ROW: the switch was refused without an error, the file being busy.
    const bool busy = code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_ROW;
    if (!busy || std::chrono::steady_clock::now() >= deadline) {
      return Status::error(
          name + " 写入失败：" +
          (code == SQLITE_ROW ? "另一个程序一直占用它，无法切换到 WAL 日志" : message));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  }
}

std::string like_pattern(std::string_view word) {
  std::string pattern = "%";
  for (char c : word) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

std::string fts_phrase(std::string_view word) {
  std::string phrase = "\"";
  for (char c : word) {
    if (c == '"') phrase += '"';
    phrase += c;
  }
  return phrase + "\"";
}

bool has_latin_letter(std::string_view word) {
  return std::any_of(word.begin(), word.end(), is_ascii_letter);
}

size_t characters(std::string_view word) {
  size_t n = 0;
  for_each_utf8_char(word, [&](char32_t, std::string_view) { ++n; });
  return n;
}

std::vector<std::string> split_sources(const std::string& text) {
  std::vector<std::string> sources;
  size_t at = 0;
  while (!text.empty()) {
    const size_t end = text.find('\x1f', at);
    sources.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return sources;
}

// Whether this process may write `file`, which exists, and its folder, where
// the WAL file and the shared-memory file go. A read-only file system says
// no to every user, root too.
bool can_write(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  return access(file.c_str(), W_OK) == 0 && access(folder.c_str(), W_OK) == 0;
}

// `path` as an SQLite URI with `query` (sqlite3_open_v2 with SQLITE_OPEN_URI).
std::string file_uri(const std::string& path, std::string_view query) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  return "file:" + percent_encode(absolute.string(), "-._~/") + "?" + std::string(query);
}

// A check's files as JSON: [["path", bytes], ...].
std::string files_json(const std::vector<SwarmFile>& files) {
  nlohmann::json list = nlohmann::json::array();
  for (const SwarmFile& file : files) list.push_back({file.path, file.size_bytes});
  return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<SwarmFile> files_from_json(const std::string& text) {
  std::vector<SwarmFile> files;
  const nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
  if (!list.is_array()) return files;
  for (const nlohmann::json& file : list) {
    if (file.is_array() && file.size() == 2 && file[0].is_string() && file[1].is_number()) {
      files.push_back({file[0].get<std::string>(), file[1].get<long long>()});
    }
  }
  return files;
}

// A check's warnings as JSON: [[kind, "text"], ...].
std::string warnings_json(const std::vector<SwarmWarning>& warnings) {
  nlohmann::json list = nlohmann::json::array();
  for (const SwarmWarning& warning : warnings) {
    list.push_back({static_cast<int>(warning.kind), warning.text});
  }
  return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<SwarmWarning> warnings_from_json(const std::string& text) {
  std::vector<SwarmWarning> warnings;
  const nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
  if (!list.is_array()) return warnings;
  for (const nlohmann::json& warning : list) {
    if (warning.is_array() && warning.size() == 2 && warning[0].is_number_integer() &&
        warning[1].is_string()) {
      warnings.push_back(
          {static_cast<SwarmWarningKind>(warning[0].get<int>()), warning[1].get<std::string>()});
    }
  }
  return warnings;
}

}  // namespace

struct ResultLibrary::Statements {
  explicit Statements(sqlite3* db)
      : upsert(db,
               "INSERT INTO torrents(key, name, size, size_bytes, magnet, first_seen, "
               "last_seen) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6) ON CONFLICT(key) DO UPDATE "
               "SET last_seen = max(last_seen, excluded.last_seen) RETURNING id"),
        source(db, "INSERT OR IGNORE INTO sources(torrent, engine) VALUES (?1, ?2)"),
        found(db, "INSERT OR IGNORE INTO found_by(keyword, torrent) VALUES (?1, ?2)") {}
  bool ready() const { return upsert.ready() && source.ready() && found.ready(); }

  Statement upsert;
  Statement source;
  Statement found;
};

std::string library_path() { return program_file(UserFolder::kData, "library.sqlite"); }

ResultLibrary::ResultLibrary(sqlite3* db, std::string path, bool read_only)
    : db_(db), path_(std::move(path)), read_only_(read_only) {}

ResultLibrary::~ResultLibrary() {
  statements_.reset();
  sqlite3_close_v2(db_);
}

Status ResultLibrary::failure(const std::string& what) const {
  return Status::error("本地库 " + path_ + " " + what + "：" + sqlite3_errmsg(db_));
}

std::string ResultLibrary::name() const { return "本地库 " + path_; }

std::string ResultLibrary::read_only_text() const { return name() + " 是只读的"; }

Status ResultLibrary::refuse_write(const char* what) const {
  return Status::error(read_only_text() + "，" + what);
}

Status ResultLibrary::exec(const char* sql) { return run_sql(db_, name(), sql); }

Status ResultLibrary::open(const std::string& path, std::unique_ptr<ResultLibrary>* library) {
  if (path.empty())
    return Status::error("找不到存放本地库的文件夹（HOME 和 XDG_DATA_HOME 都未设置）");
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path file(path);
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), error);
  const fs::file_status status = fs::status(file, error);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    return Status::error("本地库 " + path + " 不是普通文件，未作改动");
  }

  if (fs::exists(status) && !can_write(file)) return open_read_only(path, library);

  sqlite3* db = nullptr;
  const int opened =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::unique_ptr<ResultLibrary> lib(new ResultLibrary(db, path, false));
  if (opened != SQLITE_OK) return lib->failure("无法打开");
  sqlite3_busy_timeout(db, kBusyMilliseconds);

  int version = 0;
  if (Status s = lib->check_schema(&version); !s) return s;

  if (Status s = use_write_ahead_log(db, lib->name()); !s) return s;
  // Memory-mapped reads: a search that scans every name does not copy the
  // file through the page cache one page at a time.
  if (Status s = lib->exec("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; "
                           "PRAGMA mmap_size=1073741824");
      !s) {
    return s;
  }
  if (version < kSchemaVersion) {
    // Another program may be bringing the file up to date at the same time:
    // read the version again inside the write transaction.
    std::optional<Transaction> transaction;
    if (Status s = Transaction::begin(db, lib->name(), &transaction); !s) return s;
    Statement again(db, "PRAGMA user_version");
    version = again.ready() && again.step() == SQLITE_ROW ? static_cast<int>(again.integer(0)) : -1;
    Status migrated;
    for (int v = version; v >= 0 && v < kSchemaVersion && migrated; ++v) {
      migrated = lib->exec(kMigrations[v]);
      if (migrated) {
        migrated = lib->exec(("PRAGMA user_version=" + std::to_string(v + 1)).c_str());
      }
    }
    if (version < 0) migrated = lib->failure("无法读取版本");
    if (!migrated) return migrated;
    if (Status s = transaction->commit(); !s) return s;
  }
  *library = std::move(lib);
  return Status::success();
}

Status ResultLibrary::open_read_only(const std::string& path,
                                     std::unique_ptr<ResultLibrary>* library) {
  // A reader of a WAL file needs its shared-memory file, which a folder that
  // cannot be written cannot get when the last writer removed it. Only then
  // is the file read as immutable: nothing in this folder can change it.
  Status first_failure;
  for (const std::string_view query : {"mode=ro", "immutable=1"}) {
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(file_uri(path, query).c_str(), &db,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    std::unique_ptr<ResultLibrary> lib(new ResultLibrary(db, path, true));
    Status s = opened == SQLITE_OK ? Status::success() : lib->failure("无法打开");
    int version = 0;
    if (s) {
      sqlite3_busy_timeout(db, kBusyMilliseconds);
      s = lib->check_schema(&version);
    }
    if (s && version < kSchemaVersion) {
      return Status::error(lib->read_only_text() + "，无法建立或更新它的格式，未作改动");
    }
    if (s) s = lib->exec("PRAGMA mmap_size=1073741824");
    if (s) {
      *library = std::move(lib);
      return Status::success();
    }
    if (first_failure) first_failure = s;
  }
  return first_failure;
}

Status ResultLibrary::check_schema(int* version) {
  // Read before anything is written: a file that is not a library of ours,
  // or of a newer one, stays as it is.
  int64_t tables = 0;
  {
    Statement read_version(db_, "PRAGMA user_version");
    if (!read_version.ready() || read_version.step() != SQLITE_ROW) {
      return Status::error(name() + " 已损坏或不是本地库文件，未作改动（" + sqlite3_errmsg(db_) +
                           "）");
    }
    *version = static_cast<int>(read_version.integer(0));
    Statement count_tables(db_, "SELECT count(*) FROM sqlite_schema");
    if (!count_tables.ready() || count_tables.step() != SQLITE_ROW) {
      return Status::error(name() + " 已损坏或不是本地库文件，未作改动（" + sqlite3_errmsg(db_) +
                           "）");
    }
    tables = count_tables.integer(0);
  }
  if (*version > kSchemaVersion) {
    return Status::error(name() + " 来自更新版本的 korvane（格式 " + std::to_string(*version) +
                         "），未作改动");
  }
  if (*version == 0 && tables > 0) return Status::error(name() + " 是别的数据库文件，未作改动");
  return Status::success();
}

Status ResultLibrary::add_rows(std::string_view keyword, std::string_view engine,
                               const ResultTable& rows, int64_t when,
                               std::vector<std::string>* new_keys) {
  if (read_only_) return refuse_write("无法写入");
  if (!statements_) statements_ = std::make_unique<Statements>(db_);
  if (!statements_->ready()) {
    const Status s = failure("写入失败");
    statements_.reset();
    return s;
  }
  Statement& upsert = statements_->upsert;
  Statement& source = statements_->source;
  Statement& found = statements_->found;
  std::optional<Transaction> transaction;
  if (Status s = Transaction::begin(db_, name(), &transaction); !s) return s;
  for (const ResultRow& row : rows) {
    const std::string key = row_key(row);
    if (!key.starts_with(kInfoHashKeyPrefix)) continue;
    upsert.bind(1, key);
    upsert.bind(2, row.name);
    upsert.bind(3, row.size);
    if (const std::optional<double> bytes = size_in_bytes(row.size)) {
      upsert.bind(4, *bytes);
    } else {
      upsert.bind_null(4);
    }
    upsert.bind(5, row.magnet);
    upsert.bind(6, when);
    if (upsert.step() != SQLITE_ROW) {
      const Status s = failure("写入失败");
      upsert.reset();
      return s;
    }
    const int64_t id = upsert.integer(0);
    upsert.step();  // runs the statement to its end
    upsert.reset();
    source.bind(1, id);
    source.bind(2, engine);
    found.bind(1, keyword);
    found.bind(2, id);
    const bool done = source.step() == SQLITE_DONE && found.step() == SQLITE_DONE;
    // The keyword's row was added now, not found there.
    if (done && new_keys != nullptr && sqlite3_changes(db_) > 0) new_keys->push_back(key);
    if (!done) {
      const Status s = failure("写入失败");
      source.reset();
      found.reset();
      return s;
    }
    source.reset();
    found.reset();
  }
  return transaction->commit();
}

Status ResultLibrary::searched_before(std::string_view keyword, bool* searched) {
  Statement query(db_, "SELECT 1 FROM searches WHERE keyword = ?1");
  if (!query.ready()) return failure("读取失败");
  query.bind(1, keyword);
  const int rc = query.step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failure("读取失败");
  *searched = rc == SQLITE_ROW;
  return Status::success();
}

Status ResultLibrary::known_keys(std::string_view keyword, std::unordered_set<std::string>* keys,
                                 bool* searched_before) {
  if (Status s = this->searched_before(keyword, searched_before); !s) return s;
  Statement known(db_,
                  "SELECT t.key FROM found_by f JOIN torrents t ON t.id = f.torrent "
                  "WHERE f.keyword = ?1");
  if (!known.ready()) return failure("读取失败");
  known.bind(1, keyword);
  int step;
  while ((step = known.step()) == SQLITE_ROW) keys->insert(known.text(0));
  return step == SQLITE_DONE ? Status::success() : failure("读取失败");
}

Status ResultLibrary::record_search(std::string_view keyword, int64_t when) {
  if (read_only_) return refuse_write("无法写入");
  Statement record(db_,
                   "INSERT INTO searches(keyword, last_search) VALUES (?1, ?2) "
                   "ON CONFLICT(keyword) DO UPDATE SET last_search = excluded.last_search");
  if (!record.ready()) return failure("写入失败");
  record.bind(1, keyword);
  record.bind(2, when);
  return record.step() == SQLITE_DONE ? Status::success() : failure("写入失败");
}

Status ResultLibrary::search(std::string_view text, ResultTable* rows,
                             std::vector<int64_t>* first_seen, int64_t limit) {
  // Words of three characters or more go to the trigram index; shorter ones
  // are looked for in every name: with instr (a plain byte search) when the
  // word has no Latin letter, else with LIKE, which ignores their case.
  std::string fts_query;
  std::vector<std::pair<std::string, std::string>> scans;  // condition, value
  for (std::string_view word : split_words(text)) {
    if (characters(word) >= kShortestIndexedWord) {
      fts_query += (fts_query.empty() ? "" : " AND ") + fts_phrase(word);
    } else if (has_latin_letter(word)) {
      scans.emplace_back(" AND t.name LIKE ? ESCAPE '\\'", like_pattern(word));
    } else {
      scans.emplace_back(" AND instr(t.name, ?) > 0", word);
    }
  }
  std::string sql =
      "SELECT t.name, t.size, t.magnet, (SELECT group_concat(engine, char(31)) FROM "
      "(SELECT engine FROM sources WHERE torrent = t.id ORDER BY engine)), t.first_seen "
      "FROM torrents t WHERE 1";
  if (!fts_query.empty()) sql += " AND t.id IN (SELECT rowid FROM names WHERE names MATCH ?)";
  for (const auto& scan : scans) sql += scan.first;
  sql += " ORDER BY t.last_seen DESC, t.id";
  if (limit >= 0) sql += " LIMIT " + std::to_string(limit);
  Statement query(db_, sql);
  if (!query.ready()) return failure("查询失败");
  int slot = 1;
  if (!fts_query.empty()) query.bind(slot++, fts_query);
  for (const auto& scan : scans) query.bind(slot++, scan.second);
  int step;
  while ((step = query.step()) == SQLITE_ROW) {
    ResultRow row;
    row.name = query.text(0);
    row.size = query.text(1);
    row.magnet = query.text(2);
    row.sources = split_sources(query.text(3));
    rows->push_back(std::move(row));
    if (first_seen != nullptr) first_seen->push_back(query.integer(4));
  }
  return step == SQLITE_DONE ? Status::success() : failure("查询失败");
}

Status ResultLibrary::add_swarm_check(const SwarmResult& check) {
  if (read_only_) return refuse_write("无法写入");
  const std::optional<InfoHashBytes> hash = parse_info_hash(check.hash);
  if (!hash) return Status::error("检查结果没有有效的信息哈希：" + check.hash);
  // Metadata found now replaces what was kept; none found keeps it.
  Statement upsert(
      db_,
      "INSERT INTO swarm_checks(key, checked_at, verdict, failure, seeders, leechers, seconds, "
      "name, size_bytes, piece_bytes, private, files, warnings) VALUES "
      "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13) ON CONFLICT(key) DO UPDATE SET "
      "checked_at = excluded.checked_at, verdict = excluded.verdict, "
      "failure = excluded.failure, seeders = excluded.seeders, leechers = excluded.leechers, "
      "seconds = excluded.seconds, name = iif(?14, excluded.name, name), "
      "size_bytes = iif(?14, excluded.size_bytes, size_bytes), "
      "piece_bytes = iif(?14, excluded.piece_bytes, piece_bytes), "
      "private = iif(?14, excluded.private, private), files = iif(?14, excluded.files, files), "
      "warnings = iif(?14, excluded.warnings, warnings)");
  if (!upsert.ready()) return failure("写入失败");
  upsert.bind(1, info_hash_key(*hash));
  upsert.bind(2, static_cast<int64_t>(check.checked_at));
  upsert.bind(3, static_cast<int64_t>(check.verdict));
  upsert.bind(4, static_cast<int64_t>(check.failure));
  upsert.bind(5, static_cast<int64_t>(check.seeders));
  upsert.bind(6, static_cast<int64_t>(check.leechers));
  upsert.bind(7, check.seconds);
  upsert.bind(8, check.name);
  upsert.bind(9, static_cast<int64_t>(check.size_bytes));
  upsert.bind(10, static_cast<int64_t>(check.piece_bytes));
  upsert.bind(11, static_cast<int64_t>(check.is_private ? 1 : 0));
  upsert.bind(12, files_json(check.files));
  upsert.bind(13, warnings_json(check.warnings));
  upsert.bind(14, static_cast<int64_t>(check.has_metadata() ? 1 : 0));
  return upsert.step() == SQLITE_DONE ? Status::success() : failure("写入失败");
}

Status ResultLibrary::swarm_checks(const std::vector<std::string>& keys,
                                   std::unordered_map<std::string, SwarmResult>* checks) {
  Statement read(db_,
                 "SELECT checked_at, verdict, failure, seeders, leechers, seconds, name, "
                 "size_bytes, piece_bytes, private, files, warnings FROM swarm_checks "
                 "WHERE key = ?1");
  if (!read.ready()) return failure("读取失败");
  for (const std::string& key : keys) {
    read.reset();
    read.bind(1, key);
    const int step = read.step();
    if (step == SQLITE_DONE) continue;
    if (step != SQLITE_ROW) return failure("读取失败");
    SwarmResult& check = (*checks)[key];
    if (const std::optional<InfoHashBytes> hash = info_hash_of_key(key)) {
      check.hash = info_hash_text(*hash, InfoHashForm::kLowerHex);
    }
    check.checked_at = read.integer(0);
    check.verdict = static_cast<SwarmVerdict>(read.integer(1));
    check.failure = static_cast<SwarmFailure>(read.integer(2));
    check.seeders = static_cast<int>(read.integer(3));
    check.leechers = static_cast<int>(read.integer(4));
    check.seconds = read.real(5);
    check.name = read.text(6);
    check.size_bytes = read.integer(7);
    check.piece_bytes = static_cast<int>(read.integer(8));
    check.is_private = read.integer(9) != 0;
    check.files = files_from_json(read.text(10));
    check.warnings = warnings_from_json(read.text(11));
  }
  return Status::success();
}

Status ResultLibrary::limit_rows(int64_t max_rows) {
  if (read_only_) return refuse_write("无法写入");
  int64_t rows = 0;
  if (Status s = count_rows(&rows); !s) return s;
  if (rows <= max_rows) return Status::success();
  Statement drop(db_,
                 "DELETE FROM torrents WHERE id IN "
                 "(SELECT id FROM torrents ORDER BY last_seen, id LIMIT ?1)");
  if (!drop.ready()) return failure("写入失败");
  drop.bind(1, rows - max_rows);
  if (drop.step() != SQLITE_DONE) return failure("写入失败");
  return exec(
      "DELETE FROM swarm_checks WHERE key NOT IN (SELECT key FROM torrents) AND "
      "checked_at < (SELECT coalesce(min(last_seen), 0) FROM torrents)");
}

Status ResultLibrary::clear() {
  if (read_only_) return refuse_write("无法清空");
  std::optional<Transaction> transaction;
  if (Status s = Transaction::begin(db_, name(), &transaction); !s) return s;
  if (Status s = exec("DELETE FROM torrents; DELETE FROM searches; DELETE FROM swarm_checks"); !s)
    return s;
  return transaction->commit();
}

Status ResultLibrary::count_rows(int64_t* rows) {
  Statement count(db_, "SELECT count(*) FROM torrents");
  if (!count.ready() || count.step() != SQLITE_ROW) return failure("读取失败");
  *rows = count.integer(0);
  return Status::success();
}

}  // namespace korvane
