#pragma once

// Running the query pack with the sqlite3 shell and reading its column-mode tables back,
// for the tests of the pack and of the run history.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::testing {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;
using Params = std::vector<std::pair<std::string, std::string>>;

struct Table {
  Row header;
  Rows rows;
};

struct QueryOutput {
  int exit_code = -1;
  std::string err;
  std::string out;
  std::vector<Table> tables;
};

// The path of a file of the pack in the source tree.
std::string query_file(std::string_view name);

// The sqlite3 shell from PATH (Debian package sqlite3); empty when there is none.
std::string sqlite3_shell();

// Splits the shell's column-mode output into its tables: a header line, a ruler of dashes
// whose runs give the width of every column, then the rows. Columns are two spaces apart
// and every cell is padded to its column's width (the fixtures keep cells ASCII).
std::vector<Table> parse_columns(const std::string& out);

// Runs one file of the pack with the shell, the parameters set first as a user would.
QueryOutput run_query(const std::string& db, std::string_view file, const Params& params = {});

// The created_utc column of every run, by id, read with the library rather than the shell.
std::vector<std::string> run_times(const std::string& db);

// An export with these words, run in `cwd`, that must succeed without a word on stderr.
void export_run(const std::vector<std::string>& args, const std::string& cwd);

}  // namespace quorvel::testing
