#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "support/files.hpp"

namespace quorvel::testing {

// A connection of the test's own, to prepare databases and read back what the program
// wrote, independent of the store's own layer.
class TestDb {
 public:
  explicit TestDb(const std::string& path);
  TestDb(const TestDb&) = delete;
  TestDb& operator=(const TestDb&) = delete;
  ~TestDb();

  void exec(const std::string& sql) const;
  // Every row as its cells joined by "|", NULL shown as "NULL".
  [[nodiscard]] std::vector<std::string> rows(const std::string& sql) const;

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace quorvel::testing
