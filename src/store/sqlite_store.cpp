#include "store/sqlite_store.hpp"

#include <string_view>
#include <utility>

#include "platform/clock.hpp"
#include "platform/native_string.hpp"
#include "store/schema.hpp"
#include "store/sqlite.hpp"
#include "store/timestamp.hpp"
#include "util/text_pieces.hpp"

namespace quorvel::store {
namespace {

constexpr int k_busy_timeout_ms = 5000;

// Counts and sizes go in as the signed integer of the same bit pattern; real values stay
// far below 2^63, where the two readings part.
std::int64_t as_int64(std::uint64_t value) {
  return static_cast<std::int64_t>(value);
}

util::Result<Database> open_database(const platform::NativeString& db_path) {
  // SQLite takes a NUL-terminated UTF-8 name: a path that has no exact UTF-8 form, or that
  // holds a NUL (which would silently name a shorter path), cannot be handed over.
  const std::optional<std::string> exact = platform::exact_utf8(db_path);
  if (!exact) {
    const std::string text = platform::to_text(db_path);
    return util::Error("Invalid path: " + text).wrap("failed to open sqlite db " + text);
  }
  auto db = Database::open(*exact, k_busy_timeout_ms);
  if (!db) return std::move(db).error().wrap("failed to open sqlite db " + *exact);
  return db;
}

// Runs each statement of the script in turn, handing SQLite the rest of the script from
// the end of the previous statement, until only whitespace is left.
util::Status run_script(const Database& db, std::string_view script) {
  std::string_view rest = script;
  while (!rest.empty()) {
    std::string_view tail;
    auto statement = Statement::prepare(db, rest, &tail);
    if (!statement) return std::move(statement).error();
    if (statement->empty()) break;
    // A statement that yields a row (a pragma may) has done its work on the first step.
    if (auto stepped = statement->step(); !stepped) return std::move(stepped).error();
    rest = tail;
  }
  return {};
}

// Steps the bound statement once to complete its insert and resets it; the caller's
// scope finalises it.
util::Status finish_insert(Statement& statement) {
  if (auto stepped = statement.step(); !stepped) return std::move(stepped).error();
  return statement.reset();
}

template <class Optional>
util::Status bind_optional_text(Statement& statement, int position, const Optional& text) {
  if (!text) return statement.bind_null(position);
  return statement.bind_text(position, *text);
}

util::Result<std::int64_t> insert_run(const Database& db, const platform::NativeString& root_path,
                                      bool include_hidden, std::optional<std::uint64_t> depth) {
  const platform::UtcTime now = platform::utc_now();
  const std::string created_utc = format_timestamp(now.seconds, now.nanoseconds);
  const std::string root_text = platform::to_text(root_path);

  auto statement = Statement::prepare(db, INSERT_RUN_SQL);
  if (!statement) return std::move(statement).error();
  Statement& insert = *statement;
  util::Status bound = insert.bind_text(1, created_utc);
  if (bound) bound = insert.bind_text(2, root_text);
  if (bound) bound = insert.bind_int64(3, include_hidden ? 1 : 0);
  if (bound) bound = depth ? insert.bind_int64(4, as_int64(*depth)) : insert.bind_null(4);
  if (!bound) return std::move(bound).error();
  if (auto done = finish_insert(insert); !done) return std::move(done).error();
  return db.last_insert_rowid();
}

util::Status insert_entry(const Database& db, std::int64_t run_id, const scan::ScanResult& result,
                          const scan::Entry& entry) {
  auto statement = Statement::prepare(db, INSERT_ENTRY_SQL);
  if (!statement) return std::move(statement).error();
  Statement& insert = *statement;

  const std::string abs_path = platform::to_text(result.abs_path(entry));
  // Content is stored only for text files, whatever else an entry may carry.
  const bool store_content = entry.is_file && !entry.is_binary && entry.content.has_value();

  util::Status bound = insert.bind_int64(1, run_id);
  if (bound) bound = insert.bind_text(2, entry.rel_path);
  if (bound) bound = insert.bind_text(3, abs_path);
  if (bound) bound = insert.bind_text(4, scan::kind_name(entry));
  if (bound) bound = insert.bind_int64(5, as_int64(entry.size_bytes));
  if (bound) bound = insert.bind_int64(6, as_int64(entry.line_count));
  if (bound) bound = insert.bind_int64(7, as_int64(entry.max_line_len));
  if (bound) bound = insert.bind_int64(8, as_int64(entry.total_chars));
  if (bound) bound = insert.bind_int64(9, entry.is_binary ? 1 : 0);
  if (bound) bound = insert.bind_int64(10, entry.truncated ? 1 : 0);
  if (bound) bound = bind_optional_text(insert, 11, entry.error);
  if (bound) {
    bound = store_content ? insert.bind_text(12, *entry.content) : insert.bind_null(12);
  }
  if (!bound) return std::move(bound).error();
  return finish_insert(insert);
}

}  // namespace

util::Status export_sqlite(const platform::NativeString& db_path,
                           const platform::NativeString& root_path, bool include_hidden,
                           std::optional<std::uint64_t> depth, const scan::ScanResult& result,
                           const RowWritten& on_row) {
  if (auto readable = result.require(k_export_reads); !readable) return readable;
  auto db = open_database(db_path);
  if (!db) return std::move(db).error();
  // No transaction: each statement commits on its own, so whatever completed before a
  // failure stays in the file.
  if (auto schema = run_script(*db, SCHEMA_SQL); !schema) return schema;
  auto run_id = insert_run(*db, root_path, include_hidden, depth);
  if (!run_id) return std::move(run_id).error();
  // In the order of the entries, each row committed as it is written: an export that
  // stops at some entry leaves exactly the rows before it, and the rows' ids follow the
  // sorted order that callers read them back in.
  std::uint64_t written = 0;
  for (const scan::Entry& entry : result.entries()) {
    if (auto inserted = insert_entry(*db, *run_id, result, entry); !inserted) return inserted;
    if (on_row) on_row(++written);
  }
  return {};
}

std::string sqlite_summary(const scan::ScanResult& result) {
  std::uint64_t dirs = 0;
  std::uint64_t files = 0;
  std::uint64_t binary_files = 0;
  for (const scan::Entry& entry : result.entries()) {
    dirs += entry.is_dir ? 1 : 0;
    files += entry.is_file ? 1 : 0;
    binary_files += entry.is_binary ? 1 : 0;
  }
  std::string out = "quorvel summary\nroot: ";
  out.append(result.root());
  out.append("\nentries: ");
  util::append_decimal(out, result.entries().size());
  out.append(" (dirs=");
  util::append_decimal(out, dirs);
  out.append(", files=");
  util::append_decimal(out, files);
  out.append(", binary_files=");
  util::append_decimal(out, binary_files);
  out.append(")\n");
  return out;
}

}  // namespace quorvel::store
