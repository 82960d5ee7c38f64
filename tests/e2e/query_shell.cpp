/*
 * Runs a query file through the sqlite3 command-line shell and turns its printed tables into cells
 * that tests can compare. run_query finds the shell on PATH, sets the parameters, reads the query
 * file and hands the captured output to parse_columns, keeping the raw text beside the tables for
 * failure messages. run_times goes to the database through the library, and export_run runs an
 * export and fails the calling test if it complains.
 */
#include "query_shell.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "support/run_quorvel.hpp"

namespace quorvel::testing {

std::string query_file(std::string_view name) {
  return std::string(QUORVEL_SOURCE_DIR) + "/share/queries/" + std::string(name);
}

std::string sqlite3_shell() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  // An empty PATH entry means the current directory, so "/a::/b" tries /a/sqlite3, ./sqlite3 and
  // /b/sqlite3 in that order.
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/sqlite3";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

namespace {

bool is_ruler(std::string_view line) {
  return !line.empty() && line.find_first_not_of("- ") == std::string_view::npos;
}

std::string trim_right(std::string s) {
  // For a string of spaces find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // string is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace

std::vector<Table> parse_columns(const std::string& out) {
  std::vector<std::string> lines;
  std::stringstream stream(out);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  std::vector<Table> tables;
  std::vector<std::pair<std::size_t, std::size_t>> columns;  // start, width
  auto cells = [&columns](const std::string& line) {
    Row row;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const auto [start, width] = columns[c];
      // The last cell runs to the end of the line instead of stopping at the ruler's width.
      const std::size_t len = c + 1 == columns.size() ? std::string::npos : width;
      row.push_back(start < line.size() ? trim_right(line.substr(start, len)) : "");
    }
    return row;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i + 1 < lines.size() && is_ruler(lines[i + 1])) {
      columns.clear();
      const std::string& ruler = lines[i + 1];
      // For the ruler "--  -----" this yields (0, 2) and then (4, 5); the min covers the last run,
      // which has no space after it.
      for (std::size_t pos = 0; pos < ruler.size();) {
        const std::size_t end = std::min(ruler.find(' ', pos), ruler.size());
        columns.emplace_back(pos, end - pos);
        pos = ruler.find('-', end);
        if (pos == std::string::npos) break;
      }
      tables.push_back({cells(lines[i]), {}});
      ++i;
    } else {
      EXPECT_FALSE(tables.empty()) << "output before any header: " << out;
      if (!tables.empty()) tables.back().rows.push_back(cells(lines[i]));
    }
  }
  return tables;
}

QueryOutput run_query(const std::string& db, std::string_view file, const Params& params) {
  const std::string shell = sqlite3_shell();
  if (shell.empty()) {
    ADD_FAILURE() << "the sqlite3 shell is not on PATH (Debian package sqlite3)";
    return {};
  }
  std::vector<std::string> args{"-batch"};
  for (const auto& [name, value] : params) {
    args.push_back("-cmd");
    args.push_back(".parameter set " + name + " " + value);
  }
  args.push_back(db);
  args.push_back(".read \"" + query_file(file) + "\"");
  const RunResult run = run_quorvel(args, {.program = shell});
  return {run.exit_code, run.err, run.out, parse_columns(run.out)};
}

std::vector<std::string> run_times(const std::string& db) {
  std::vector<std::string> times;
  sqlite3* conn = nullptr;
  if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << db;
    // A failed open can still hand back a connection, which has to be closed too.
    sqlite3_close(conn);
    return times;
  }
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(conn, "SELECT created_utc FROM runs ORDER BY id", -1, &stmt, nullptr);
  // A failed prepare leaves stmt null, so the result is empty.
  while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW)
    times.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  sqlite3_close(conn);
  return times;
}

void export_run(const std::vector<std::string>& args, const std::string& cwd) {
  const RunResult run = run_quorvel(args, {.cwd = cwd});
  // ASSERT_EQ returns from this function alone, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(run.err, "");
}

}  // namespace quorvel::testing
