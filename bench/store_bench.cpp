// The SQLite export of a 2,000-file scan into a fresh database file on disk, next to the
// same rows written with the SQLite C API directly. Every row is its own autocommit
// transaction in all three, so the commits set the floor; the comparison shows what the
// store adds to it (statement preparation per row, our handle layer, value conversion).
//
// Each iteration starts from a missing file: open, schema, one run row, 2,000 entry rows.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scan/model.hpp"
#include "scan/scan.hpp"
#include "scan/sort.hpp"
#include "store/schema.hpp"
#include "store/sqlite_store.hpp"

namespace {

using quorvel::scan::Entry;
using quorvel::scan::ScanResult;

constexpr std::size_t k_files = 2000;
constexpr double k_rows = k_files + 1;  // the run row and one row per file

ScanResult make_result() {
  std::vector<Entry> entries;
  const std::string root = "/home/someone/projects/bench-root";
  const std::string line = "    const auto value = compute(input, options); // a typical line\n";
  for (std::size_t i = 0; i < k_files; ++i) {
    Entry e;
    e.rel_path = "src/module" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".cpp";
    e.is_file = true;
    std::string content;
    for (std::size_t l = 0; l < 10 + i % 20; ++l) content += line;
    e.size_bytes = content.size();
    e.line_count = 11 + i % 20;
    e.max_line_len = line.size() - 1;
    e.total_chars = content.size();
    e.content = std::move(content);
    entries.push_back(std::move(e));
  }
  quorvel::scan::sort_entries(entries);
  auto made = ScanResult::from_sorted("bench-root", root, std::move(entries), {});
  if (!made) std::abort();  // sorted just above
  return std::move(*made);
}

const ScanResult& scan_result() {
  static const ScanResult result = make_result();
  return result;
}

// Where the database file lives: the temporary directory (on disk unless TMPDIR says
// otherwise), or a memory file system, where commits cost no device flush and what is
// left is the work done in the process.
enum class Place { disk, memory_fs };

// A database path in a directory of its own, removed with whatever SQLite left there.
class ScratchDb {
 public:
  explicit ScratchDb(Place place) {
    const std::filesystem::path base =
        place == Place::disk ? std::filesystem::temp_directory_path() : "/dev/shm";
    std::string templ = (base / "quorvel-bench-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    dir_ = templ;
    path_ = dir_ + "/bench.db";
  }
  ScratchDb(const ScratchDb&) = delete;
  ScratchDb& operator=(const ScratchDb&) = delete;
  ~ScratchDb() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  [[nodiscard]] const std::string& path() const { return path_; }
  void clear() const {
    std::error_code ec;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
      std::filesystem::remove(path_ + suffix, ec);
  }

 private:
  std::string dir_;
  std::string path_;
};

void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

sqlite3* open_with_schema(const std::string& path) {
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr),
        db);
  sqlite3_busy_timeout(db, 5000);
  check(
      sqlite3_exec(db, std::string(quorvel::store::SCHEMA_SQL).c_str(), nullptr, nullptr, nullptr),
      db);
  return db;
}

void bind_text(sqlite3_stmt* stmt, int position, const std::string& text) {
  sqlite3_bind_text(stmt, position, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::int64_t insert_run(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  const std::string_view sql = quorvel::store::INSERT_RUN_SQL;
  check(sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr), db);
  sqlite3_bind_text(stmt, 1, "2026-01-01T00:00:00.123456789+00:00", -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt, 2, "bench-root", -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(stmt, 3, 0);
  sqlite3_bind_null(stmt, 4);
  check(sqlite3_step(stmt), db);
  sqlite3_finalize(stmt);
  return sqlite3_last_insert_rowid(db);
}

void bind_entry(sqlite3_stmt* stmt, std::int64_t run_id, const Entry& e) {
  sqlite3_bind_int64(stmt, 1, run_id);
  bind_text(stmt, 2, e.rel_path);
  bind_text(stmt, 3, quorvel::platform::to_text(scan_result().abs_path(e)));
  sqlite3_bind_text(stmt, 4, "file", 4, SQLITE_TRANSIENT);
  sqlite3_bind_int64(stmt, 5, static_cast<std::int64_t>(e.size_bytes));
  sqlite3_bind_int64(stmt, 6, static_cast<std::int64_t>(e.line_count));
  sqlite3_bind_int64(stmt, 7, static_cast<std::int64_t>(e.max_line_len));
  sqlite3_bind_int64(stmt, 8, static_cast<std::int64_t>(e.total_chars));
  sqlite3_bind_int64(stmt, 9, 0);
  sqlite3_bind_int64(stmt, 10, 0);
  sqlite3_bind_null(stmt, 11);
  bind_text(stmt, 12, *e.content);
}

void report_per_row(benchmark::State& state) {
  state.counters["per_row"] = benchmark::Counter(
      k_rows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The store's export into a fresh file; `wal` first switches that file to WAL, as a user
// would once.
void export_into_fresh_file(benchmark::State& state, Place place, bool wal) {
  const ScanResult& result = scan_result();
  const ScratchDb scratch(place);
  for (auto _ : state) {
    state.PauseTiming();
    scratch.clear();
    if (wal) {
      sqlite3* db = open_with_schema(scratch.path());
      check(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), db);
      sqlite3_close(db);
    }
    state.ResumeTiming();
    auto status =
        quorvel::store::export_sqlite(scratch.path(), "bench-root", false, std::nullopt, result);
    if (!status) {
      state.SkipWithError(status.error().message().c_str());
      break;
    }
  }
  report_per_row(state);
}

void BM_ExportSqlite(benchmark::State& state, Place place) {
  export_into_fresh_file(state, place, false);
}

// The floor: one statement prepared once and rebound for every row.
void BM_BareInsertsOneStatement(benchmark::State& state, Place place) {
  const ScanResult& result = scan_result();
  const ScratchDb scratch(place);
  const std::string_view sql = quorvel::store::INSERT_ENTRY_SQL;
  for (auto _ : state) {
    state.PauseTiming();
    scratch.clear();
    state.ResumeTiming();
    sqlite3* db = open_with_schema(scratch.path());
    const std::int64_t run_id = insert_run(db);
    sqlite3_stmt* stmt = nullptr;
    check(sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr), db);
    for (const Entry& e : result.entries()) {
      bind_entry(stmt, run_id, e);
      check(sqlite3_step(stmt), db);
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
  }
  report_per_row(state);
}

// The same rows with a statement prepared and finalised for each, as the store does it.
void BM_BareInsertsStatementPerRow(benchmark::State& state, Place place) {
  const ScanResult& result = scan_result();
  const ScratchDb scratch(place);
  const std::string_view sql = quorvel::store::INSERT_ENTRY_SQL;
  for (auto _ : state) {
    state.PauseTiming();
    scratch.clear();
    state.ResumeTiming();
    sqlite3* db = open_with_schema(scratch.path());
    const std::int64_t run_id = insert_run(db);
    for (const Entry& e : result.entries()) {
      sqlite3_stmt* stmt = nullptr;
      check(sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr), db);
      bind_entry(stmt, run_id, e);
      check(sqlite3_step(stmt), db);
      sqlite3_reset(stmt);
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
  }
  report_per_row(state);
}

// The store's export into a database the user switched to WAL once, against the default
// rollback journal, both on disk. Each row still commits on its own, but a commit appends
// to the log instead of writing and syncing a journal and the database file.
void BM_ExportSqliteJournal(benchmark::State& state, bool wal) {
  export_into_fresh_file(state, Place::disk, wal);
}
BENCHMARK_CAPTURE(BM_ExportSqliteJournal, rollback, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ExportSqliteJournal, wal, true)->Unit(benchmark::kMillisecond)->UseRealTime();

#define QUORVEL_STORE_BENCH(function)                                                           \
  BENCHMARK_CAPTURE(function, disk, Place::disk)->Unit(benchmark::kMillisecond)->UseRealTime(); \
  BENCHMARK_CAPTURE(function, memory_fs, Place::memory_fs)                                      \
      ->Unit(benchmark::kMillisecond)                                                           \
      ->UseRealTime()

QUORVEL_STORE_BENCH(BM_ExportSqlite);
QUORVEL_STORE_BENCH(BM_BareInsertsOneStatement);
QUORVEL_STORE_BENCH(BM_BareInsertsStatementPerRow);

}  // namespace
