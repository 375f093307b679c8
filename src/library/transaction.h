// A write transaction on an SQLite connection that cannot be left open: it
// begins in begin(), ends in commit(), and one that goes out of scope
// without being committed is rolled back, whatever path left the scope.
#ifndef KORVANE_LIBRARY_TRANSACTION_H_
#define KORVANE_LIBRARY_TRANSACTION_H_

#include <optional>
#include <string>

#include "text/status.h"

struct sqlite3;

namespace korvane {

// Runs `sql`, one statement or several, on `db`; stops at the first that
// fails. A failure's message names `name` (the database, for the user).
Status run_sql(sqlite3* db, const std::string& name, const char* sql);

class Transaction {
 public:
  // BEGIN IMMEDIATE: takes the write lock now, waiting as the connection's
  // busy time-out says. On success `*transaction` holds the open transaction.
  static Status begin(sqlite3* db, const std::string& name,
                      std::optional<Transaction>* transaction);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // Rolls back unless committed.
  ~Transaction();

  // COMMIT. When it fails the transaction is rolled back (now or when it
  // goes), so nothing of it stays.
  Status commit();

 private:
  Transaction(sqlite3* db, const std::string& name) : db_(db), name_(name) {}

  sqlite3* db_;  // nullptr once ended or moved from
  std::string name_;
};

}  // namespace korvane

#endif  // KORVANE_LIBRARY_TRANSACTION_H_
