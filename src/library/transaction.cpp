#include "library/transaction.h"

#include <sqlite3.h>

namespace korvane {

Status run_sql(sqlite3* db, const std::string& name, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return Status::success();
  const std::string text = message != nullptr ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return Status::error(name + " 写入失败：" + text);
}

Status Transaction::begin(sqlite3* db, const std::string& name,
                          std::optional<Transaction>* transaction) {
  transaction->reset();
  if (Status s = run_sql(db, name, "BEGIN IMMEDIATE"); !s) return s;
  transaction->emplace(Transaction(db, name));
  return Status::success();
}

Transaction::Transaction(Transaction&& other) noexcept
    : db_(other.db_), name_(std::move(other.name_)) {
  other.db_ = nullptr;
}

Transaction::~Transaction() {
  // Nothing to tell when the rollback fails: SQLite has then already rolled
  // the transaction back (or the connection is closing and will).
  if (db_ != nullptr && !sqlite3_get_autocommit(db_)) (void)run_sql(db_, name_, "ROLLBACK");
}

Status Transaction::commit() {
  Status s = run_sql(db_, name_, "COMMIT");
  // A COMMIT that failed may leave the transaction open (SQLITE_BUSY); the
  // destructor rolls it back.
  if (s) db_ = nullptr;
  return s;
}

}  // namespace korvane
