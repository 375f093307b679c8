// Transaction: a committed one stays, one that goes uncommitted is rolled
// back, and a second one cannot begin on the same connection inside it.
#include "library/transaction.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace korvane {
namespace {

int64_t count(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &stmt, nullptr);
  sqlite3_step(stmt);
  const int64_t n = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return n;
}

TEST(Transaction, CommittedStaysAndDroppedIsRolledBack) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_TRUE(run_sql(db, "测试库", "CREATE TABLE t(x UNIQUE)").ok());
  for (const bool commit : {false, true}) {
    {
      std::optional<Transaction> transaction;
      ASSERT_TRUE(Transaction::begin(db, "测试库", &transaction).ok());
      ASSERT_TRUE(transaction);
      ASSERT_TRUE(run_sql(db, "测试库", "INSERT INTO t VALUES (1)").ok());
      // A failed statement does not end the transaction by itself.
      const Status failed = run_sql(db, "测试库", "INSERT INTO t VALUES (1)");
      EXPECT_FALSE(failed.ok());
      EXPECT_NE(failed.message().find("测试库"), std::string::npos) << failed.message();
      std::optional<Transaction> inner;
      EXPECT_FALSE(Transaction::begin(db, "测试库", &inner).ok());
      EXPECT_FALSE(inner);
      if (commit) {
        ASSERT_TRUE(transaction->commit().ok());
      }
    }
    EXPECT_TRUE(sqlite3_get_autocommit(db)) << commit;
    EXPECT_EQ(count(db), commit ? 1 : 0) << commit;
  }
  sqlite3_close(db);
}

}  // namespace
}  // namespace korvane
