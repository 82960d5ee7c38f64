#pragma once

// A thin owning layer over the SQLite C API. Handles always close or finalise, on every
// path out of a scope, and every failure comes back as an Error carrying SQLite's own
// message, read right after the failing call.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace quorvel::store {

// Texts this long or longer cannot be handed to SQLite, whose lengths are `int`.
inline constexpr std::size_t k_max_text_bytes = 2147483647;

class Database {
 public:
  // Opens (or creates) the database named by `utf8_path` for reading and writing, with
  // URI filenames enabled, extended result codes on and the given busy timeout. A path
  // SQLite cannot open gives "<message>: <path>"; any other failure SQLite's message.
  static util::Result<Database> open(const std::string& utf8_path, int busy_timeout_ms);

  Database(Database&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  // Closes the connection; a failure to close is ignored, since everything written has
  // been committed by then.
  ~Database();

  [[nodiscard]] sqlite3* get() const { return db_; }
  [[nodiscard]] std::int64_t last_insert_rowid() const;

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  // Prepares the first statement in `sql` and stores in `*tail` (when given) the text after
  // it. The Statement is empty when `sql` holds no statement. A syntax or name error
  // that SQLite can place gives "<message> in <sql> at offset <n>".
  static util::Result<Statement> prepare(const Database& db, std::string_view sql,
                                         std::string_view* tail = nullptr);

  Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
    other.stmt_ = nullptr;
  }
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  [[nodiscard]] bool empty() const { return stmt_ == nullptr; }

  // Parameters are numbered from 1. Text is UTF-8, copied by SQLite at once.
  util::Status bind_int64(int position, std::int64_t value);
  util::Status bind_text(int position, std::string_view text) {
    return bind_text(position, text.data(), text.size());
  }
  // The size is checked against the limit before `data` is touched.
  util::Status bind_text(int position, const char* data, std::size_t size);
  util::Status bind_null(int position);

  // One step: true when it produced a row, false when the statement has finished.
  util::Result<bool> step();
  util::Status reset();

 private:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  util::Status check(int rc) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace quorvel::store
