#include "store/sqlite.hpp"

#include <sqlite3.h>

#include <climits>
#include <utility>

namespace quorvel::store {
namespace {

// READWRITE | CREATE | URI | NOMUTEX: the connection belongs to one thread only.
constexpr int k_open_flags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(k_open_flags == 0x8046);
static_assert(k_max_text_bytes == static_cast<std::size_t>(INT_MAX));

util::Error too_long() {
  return util::Error("Error code " + std::to_string(SQLITE_TOOBIG) +
                     ": String or BLOB exceeds size limit");
}

util::Error message_of(sqlite3* db) {
  // Only a failed allocation of the connection itself leaves no handle to ask.
  if (db == nullptr) return util::Error(sqlite3_errstr(SQLITE_NOMEM));
  return util::Error(sqlite3_errmsg(db));
}

}  // namespace

util::Result<Database> Database::open(const std::string& utf8_path, int busy_timeout_ms) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(utf8_path.c_str(), &raw, k_open_flags, nullptr);
  // SQLite hands out a handle even when the open fails; owning it at once closes it on
  // every path below.
  Database db(raw);
  if (rc != SQLITE_OK) {
    util::Error error = message_of(raw);
    if ((rc & 0xff) == SQLITE_CANTOPEN) return util::Error(error.message() + ": " + utf8_path);
    return error;
  }
  if (sqlite3_extended_result_codes(raw, 1) != SQLITE_OK) return message_of(raw);
  if (sqlite3_busy_timeout(raw, busy_timeout_ms) != SQLITE_OK) return message_of(raw);
  return db;
}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    if (db_ != nullptr) (void)sqlite3_close(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Database::~Database() {
  if (db_ != nullptr) (void)sqlite3_close(db_);
}

std::int64_t Database::last_insert_rowid() const {
  return sqlite3_last_insert_rowid(db_);
}

util::Result<Statement> Statement::prepare(const Database& db, std::string_view sql,
                                           std::string_view* tail) {
  if (sql.size() >= k_max_text_bytes) return too_long();
  if (sql.empty()) {
    // SQLite refuses a null text pointer, which an empty view may carry.
    if (tail != nullptr) *tail = sql;
    return Statement(db.get(), nullptr);
  }
  sqlite3_stmt* raw = nullptr;
  const char* rest = nullptr;
  const int rc =
      sqlite3_prepare_v3(db.get(), sql.data(), static_cast<int>(sql.size()), 0, &raw, &rest);
  Statement statement(db.get(), raw);
  if (rc != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db.get());
    const int offset = sqlite3_error_offset(db.get());
    if ((rc & 0xff) == SQLITE_ERROR && offset >= 0) {
      message.append(" in ").append(sql).append(" at offset ").append(std::to_string(offset));
    }
    return util::Error(std::move(message));
  }
  if (tail != nullptr) {
    const std::size_t used =
        rest == nullptr ? sql.size() : static_cast<std::size_t>(rest - sql.data());
    *tail = sql.substr(used);
  }
  return statement;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    if (stmt_ != nullptr) (void)sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() {
  // The result repeats the last step's error, which was reported already.
  if (stmt_ != nullptr) (void)sqlite3_finalize(stmt_);
}

util::Status Statement::check(int rc) const {
  if (rc == SQLITE_OK) return {};
  return message_of(db_);
}

util::Status Statement::bind_int64(int position, std::int64_t value) {
  return check(sqlite3_bind_int64(stmt_, position, value));
}

util::Status Statement::bind_text(int position, const char* data, std::size_t size) {
  // SQLite takes the length as an int; a longer text would wrap around, so refuse it
  // here before anything reads the bytes.
  if (size >= k_max_text_bytes) return too_long();
  return check(sqlite3_bind_text(stmt_, position, data, static_cast<int>(size), SQLITE_TRANSIENT));
}

util::Status Statement::bind_null(int position) {
  return check(sqlite3_bind_null(stmt_, position));
}

util::Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return message_of(db_);
}

util::Status Statement::reset() {
  return check(sqlite3_reset(stmt_));
}

}  // namespace quorvel::store
