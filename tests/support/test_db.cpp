/*
 * Holds one SQLite connection from constructor to destructor, runs statements on it and reads
 * results back as text. Errors are reported through EXPECT_EQ, so the test goes on after them.
 */
#include "support/test_db.hpp"

#include <gtest/gtest.h>

namespace quorvel::testing {

TestDb::TestDb(const std::string& path) {
  const int rc =
      sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // SQLite normally sets the handle even when opening fails, so the message can be read and the
  // destructor still has to close it.
  EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(db_);
}

TestDb::~TestDb() {
  sqlite3_close(db_);
}

void TestDb::exec(const std::string& sql) const {
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
      << (message != nullptr ? message : "");
  sqlite3_free(message);
}

std::vector<std::string> TestDb::rows(const std::string& sql) const {
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db_);
  std::vector<std::string> out;
  // stmt stays null when preparing failed, which then gives no rows.
  while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      if (i > 0) row.push_back('|');
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      // Asked after the text, because fetching the text may convert the value and change its
      // length.
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
      row.append(text == nullptr ? std::string("NULL") : std::string(text, size));
    }
    out.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  return out;
}

}  // namespace quorvel::testing
