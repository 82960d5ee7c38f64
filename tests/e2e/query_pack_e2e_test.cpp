// The query pack run by the sqlite3 shell on databases that the built quorvel wrote.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "query_shell.hpp"
#include "scan/content.hpp"
#include "support/run_quorvel.hpp"
#include "support/target.hpp"
#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace quorvel::testing {
namespace {

// The shell commands listed under "Run it with" in a file's header comment; a command
// whose line ends in a backslash goes on in the next line.
std::vector<std::string> documented_commands(const std::string& path) {
  // A file that cannot be opened yields an empty list here, which the caller's check for at least
  // one command reports.
  std::ifstream in(path);
  std::vector<std::string> commands;
  bool in_run_block = false;
  std::string pending;
  std::string line;
  // Dropped unread, because the loop below ends at the first line that does not start with "--",
  // and a dot command in front would end it at once.
  std::getline(in, line);  // the .timeout line
  while (std::getline(in, line) && line.rfind("--", 0) == 0) {
    if (line.find("Run it with") != std::string::npos) {
      in_run_block = true;
      continue;
    }
    // The search starts after the two dashes and strips just spaces. A bare "--" line has nothing
    // left, so its body is empty instead of a substr past the end.
    const std::size_t start = line.find_first_not_of(' ', 2);
    const std::string body = start == std::string::npos ? "" : line.substr(start);
    const bool starts_command = body.rfind("sqlite3 ", 0) == 0 || body.rfind("quorvel ", 0) == 0;
    // Prose inside the block is skipped, since it starts with neither program name. While a
    // command is pending, any line is taken as its continuation, whatever it begins with.
    if (!in_run_block || (pending.empty() && !starts_command)) continue;
    if (!body.empty() && body.back() == '\\') {
      // The backslash goes but the space in front of it stays, and the next line's indent was
      // stripped above. So "sqlite3 runs.db \" followed by an indented "< x.sql" joins to "sqlite3
      // runs.db < x.sql".
      pending += body.substr(0, body.size() - 1);
    } else {
      commands.push_back(pending + body);
      pending.clear();
    }
  }
  return commands;
}

// Three exports into one database: run 1 of "proj", run 2 of "other" (with --all and a
// depth limit), then run 3 of "proj" after files were added, removed and changed.
class QueryPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sizes and line feeds here feed the expected tables below, so a change to any text means
    // recounting them. The picture is given an explicit length of 16 because it holds NUL bytes,
    // and a plain literal would end at the first. notes.log has 82 bytes, more than the 64 that
    // the proj exports read, so it comes out truncated.
    tree_.file("proj/README.md", "# proj\n\nA tiny example.\n")
        .file("proj/src/main.c", "int main(void) {\n  return 0;\n}\n")
        .file("proj/src/old.c", "old\n")
        .file("proj/build", "x")
        .dir("proj/docs")
        .file("proj/logo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16))
        .file("proj/notes.log", std::string(40, 'a') + "\n" + std::string(40, 'b') + "\n")
        .file("other/a.txt", "a\n")
        .file("other/.hidden", "h");
    db_ = tree_.path("runs.db");
    // A fatal assertion inside a helper returns from the helper alone; the wrapper makes it end
    // SetUp too, so no test goes on with a database that lacks a run. The root is typed as a
    // relative path, which is how the tables show it.
    ASSERT_NO_FATAL_FAILURE(
        export_run({"proj", "--format", "sqlite", "--db", db_, "--max-bytes", "64"}, tree_.root()));
    // This run sits between the two of proj, so a query that simply took the two latest ids would
    // compare different roots. With --all it also counts .hidden.
    ASSERT_NO_FATAL_FAILURE(export_run(
        {"other", "--format", "sqlite", "--db", db_, "--all", "--depth", "3"}, tree_.root()));
    std::filesystem::remove(tree_.path("proj/src/old.c"));
    // The file has to go before build/out.txt is written below, as a directory cannot take the
    // name of an existing file. This gives the change from file to directory.
    std::filesystem::remove(tree_.path("proj/build"));
    tree_.file("proj/src/main.c", "int main(void) {\n  int x = 1;\n  return x;\n}\n")
        .file("proj/docs/guide.md", "one\ntwo\n")
        .file("proj/build/out.txt", "done")
        .dir("proj/assets");
    ASSERT_NO_FATAL_FAILURE(
        export_run({"proj", "--format", "sqlite", "--db", db_, "--max-bytes", "64"}, tree_.root()));
    // Creation times differ with each test run, so the expected rows take them from the database.
    // The entry at index 0 belongs to run 1, index 2 to run 3.
    times_ = run_times(db_);
    // The tests index times_ up to 2 without checking, and this assertion is what makes that
    // valid.
    ASSERT_EQ(times_.size(), 3U);
  }

  TempTree tree_;
  std::string db_;
  std::vector<std::string> times_;
};

const Row k_change_header{"change",       "kind",        "rel_path",
                          "lines_before", "lines_after", "lines_delta",
                          "bytes_before", "bytes_after", "bytes_delta"};

// Rows come in order of path, and unchanged entries such as README.md or the src directory are
// left out. A line count is the number of line feeds plus one: "one\ntwo\n" has 3 lines, "done"
// has 1. A directory has empty counts, yet the delta treats them as zero when a file turns into
// one, hence -1 for build.
const Rows k_changes_1_to_3{
    {"added", "dir", "assets", "", "", "", "", "", ""},
    {"changed", "file->dir", "build", "1", "", "-1", "1", "", "-1"},
    {"added", "file", "build/out.txt", "", "1", "1", "", "4", "4"},
    {"added", "file", "docs/guide.md", "", "3", "3", "", "8", "8"},
    {"changed", "file", "src/main.c", "4", "5", "1", "31", "44", "13"},
    {"removed", "file", "src/old.c", "2", "", "-2", "4", "", "-4"},
};

TEST_F(QueryPackTest, RunsListsEveryExportWithItsCounts) {
  const QueryOutput q = run_query(db_, "runs.sql");
  ASSERT_EQ(q.exit_code, 0) << q.err;
  EXPECT_EQ(q.err, "");
  // The number of tables is asserted fatally before tables[0] is read, here and in the tests
  // below, because indexing a missing table would be undefined behaviour.
  ASSERT_EQ(q.tables.size(), 1U) << q.out;
  EXPECT_EQ(q.tables[0].header, (Row{"id", "created_utc", "root_path", "hidden", "depth", "entries",
                                     "files", "bytes"}));
  // Entries include the root directory itself: run 1 has the root, 2 directories and 6 files,
  // which makes 9. Its bytes are 24 + 31 + 4 + 1 + 16 + 82 = 158, with notes.log at its full size
  // despite the cut. An empty depth stands for a run without a limit.
  EXPECT_EQ(q.tables[0].rows, (Rows{
                                  {"1", times_[0], "proj", "0", "", "9", "6", "158"},
                                  {"2", times_[1], "other", "1", "3", "3", "2", "3"},
                                  {"3", times_[2], "proj", "0", "", "11", "6", "178"},
                              }));
}

TEST_F(QueryPackTest, ChangesLastTwoComparesTheLastRunWithTheEarlierRunOfItsRoot) {
  const QueryOutput q = run_query(db_, "changes_last_two.sql");
  ASSERT_EQ(q.exit_code, 0) << q.err;
  EXPECT_EQ(q.err, "");
  ASSERT_EQ(q.tables.size(), 2U) << q.out;
  EXPECT_EQ(q.tables[0].header,
            (Row{"from_run", "from_time", "from_root", "to_run", "to_time", "to_root"}));
  // Run 3 is paired with run 1, past run 2 of the other root. This first table names the pair, the
  // second holds the differences.
  EXPECT_EQ(q.tables[0].rows, (Rows{{"1", times_[0], "proj", "3", times_[2], "proj"}}));
  EXPECT_EQ(q.tables[1].header, k_change_header);
  EXPECT_EQ(q.tables[1].rows, k_changes_1_to_3);
}

TEST_F(QueryPackTest, ChangesBetweenComparesTheRunsGivenAsParameters) {
  {
    SCOPED_TRACE("from 1 to 3");
    const QueryOutput q = run_query(db_, "changes_between.sql", {{":from", "1"}, {":to", "3"}});
    ASSERT_EQ(q.exit_code, 0) << q.err;
    EXPECT_EQ(q.err, "");
    ASSERT_EQ(q.tables.size(), 2U) << q.out;
    // Unlike changes_last_two.sql, this header ends in a problem column, which stays empty for a
    // pair of runs of the same root.
    EXPECT_EQ(q.tables[0].header, (Row{"from_run", "from_time", "from_root", "to_run", "to_time",
                                       "to_root", "problem"}));
    EXPECT_EQ(q.tables[0].rows, (Rows{{"1", times_[0], "proj", "3", times_[2], "proj", ""}}));
    EXPECT_EQ(q.tables[1].header, k_change_header);
    EXPECT_EQ(q.tables[1].rows, k_changes_1_to_3);
  }
  {
    SCOPED_TRACE("from 3 back to 1");
    // Going backwards must mirror the forward result: added and removed swap, file->dir becomes
    // dir->file, and the deltas change sign, so main.c goes from +13 bytes to -13.
    const QueryOutput q = run_query(db_, "changes_between.sql", {{":from", "3"}, {":to", "1"}});
    ASSERT_EQ(q.exit_code, 0) << q.err;
    ASSERT_EQ(q.tables.size(), 2U) << q.out;
    EXPECT_EQ(q.tables[1].rows,
              (Rows{
                  {"removed", "dir", "assets", "", "", "", "", "", ""},
                  {"changed", "dir->file", "build", "", "1", "1", "", "1", "1"},
                  {"removed", "file", "build/out.txt", "1", "", "-1", "4", "", "-4"},
                  {"removed", "file", "docs/guide.md", "3", "", "-3", "8", "", "-8"},
                  {"changed", "file", "src/main.c", "5", "4", "-1", "44", "31", "-13"},
                  {"added", "file", "src/old.c", "", "2", "2", "", "4", "4"},
              }));
  }
}

TEST_F(QueryPackTest, LargestFilesRanksByLinesCharactersAndBytes) {
  const Row header{"ranking", "rank", "rel_path", "lines", "chars", "bytes"};
  {
    SCOPED_TRACE("last run, top 10");
    // No ranking reaches ten rows, so the default limit cuts nothing here. logo.png is binary and
    // has no text counts; it is missing from the lines and chars rankings but takes its place by
    // bytes. Line feeds are not counted as characters: main.c has 44 bytes, 4 of them line feeds,
    // so 40.
    const QueryOutput q = run_query(db_, "largest_files.sql");
    ASSERT_EQ(q.exit_code, 0) << q.err;
    EXPECT_EQ(q.err, "");
    ASSERT_EQ(q.tables.size(), 1U) << q.out;
    EXPECT_EQ(q.tables[0].header, header);
    // notes.log is cut at 64 bytes: 40 a, a line feed, 23 b.
    EXPECT_EQ(q.tables[0].rows, (Rows{
                                    {"lines", "1", "src/main.c", "5", "40", "44"},
                                    {"lines", "2", "README.md", "4", "21", "24"},
                                    {"lines", "3", "docs/guide.md", "3", "6", "8"},
                                    {"lines", "4", "notes.log", "2", "63", "82"},
                                    {"lines", "5", "build/out.txt", "1", "4", "4"},
                                    {"chars", "1", "notes.log", "2", "63", "82"},
                                    {"chars", "2", "src/main.c", "5", "40", "44"},
                                    {"chars", "3", "README.md", "4", "21", "24"},
                                    {"chars", "4", "docs/guide.md", "3", "6", "8"},
                                    {"chars", "5", "build/out.txt", "1", "4", "4"},
                                    {"bytes", "1", "notes.log", "2", "63", "82"},
                                    {"bytes", "2", "src/main.c", "5", "40", "44"},
                                    {"bytes", "3", "README.md", "4", "21", "24"},
                                    {"bytes", "4", "logo.png", "0", "0", "16"},
                                    {"bytes", "5", "docs/guide.md", "3", "6", "8"},
                                    {"bytes", "6", "build/out.txt", "1", "4", "4"},
                                }));
  }
  {
    SCOPED_TRACE("run 1, top 2");
    // The limit applies to each ranking separately, which gives three times two rows. README.md
    // and src/main.c tie at 4 lines, and README.md comes first although it has fewer characters
    // and bytes, so the tie does not go to the larger file.
    const QueryOutput q = run_query(db_, "largest_files.sql", {{":run", "1"}, {":top", "2"}});
    ASSERT_EQ(q.exit_code, 0) << q.err;
    ASSERT_EQ(q.tables.size(), 1U) << q.out;
    EXPECT_EQ(q.tables[0].rows, (Rows{
                                    {"lines", "1", "README.md", "4", "21", "24"},
                                    {"lines", "2", "src/main.c", "4", "28", "31"},
                                    {"chars", "1", "notes.log", "2", "63", "82"},
                                    {"chars", "2", "src/main.c", "4", "28", "31"},
                                    {"bytes", "1", "notes.log", "2", "63", "82"},
                                    {"bytes", "2", "src/main.c", "4", "28", "31"},
                                }));
  }
}

TEST_F(QueryPackTest, ProblemFilesListsBinaryAndTruncatedFiles) {
  const QueryOutput q = run_query(db_, "problem_files.sql");
  ASSERT_EQ(q.exit_code, 0) << q.err;
  EXPECT_EQ(q.err, "");
  ASSERT_EQ(q.tables.size(), 1U) << q.out;
  EXPECT_EQ(q.tables[0].header, (Row{"problem", "rel_path", "kind", "bytes", "error"}));
  // Files without a problem give no row. The size of notes.log is that of the whole file, 82, and
  // not the 64 bytes that were read. The error column is empty because both files could be read.
  EXPECT_EQ(q.tables[0].rows, (Rows{
                                  {"binary", "logo.png", "file", "16", ""},
                                  {"truncated", "notes.log", "file", "82", ""},
                              }));
}

TEST_F(QueryPackTest, GrowthFollowsOneRootFromRunToRun) {
  const Row header{"run",   "created_utc", "root_path",   "files",
                   "lines", "bytes",       "lines_delta", "bytes_delta"};
  {
    SCOPED_TRACE("the root of the last run");
    const QueryOutput q = run_query(db_, "growth.sql");
    ASSERT_EQ(q.exit_code, 0) << q.err;
    EXPECT_EQ(q.err, "");
    ASSERT_EQ(q.tables.size(), 1U) << q.out;
    EXPECT_EQ(q.tables[0].header, header);
    // Run 2 has another root and is left out, so the deltas of run 3 count from run 1. Lines add
    // up to 4 + 4 + 2 + 1 + 0 + 2 = 13 and then 4 + 5 + 3 + 1 + 0 + 2 = 15. The first run of a
    // root has nothing before it, so its deltas are empty, not zero.
    EXPECT_EQ(q.tables[0].rows, (Rows{
                                    {"1", times_[0], "proj", "6", "13", "158", "", ""},
                                    {"3", times_[2], "proj", "6", "15", "178", "2", "20"},
                                }));
  }
  {
    SCOPED_TRACE("a root given by the path typed for it");
    const QueryOutput q = run_query(db_, "growth.sql", {{":root", "other"}});
    ASSERT_EQ(q.exit_code, 0) << q.err;
    ASSERT_EQ(q.tables.size(), 1U) << q.out;
    EXPECT_EQ(q.tables[0].rows, (Rows{{"2", times_[1], "other", "2", "3", "3", "", ""}}));
  }
  {
    SCOPED_TRACE("a root given by its canonical path");
    const std::string canonical = std::filesystem::canonical(tree_.path("proj")).string();
    // The shell reads backslash escapes in a double-quoted word, so a backslash is doubled.
    std::string quoted;
    // The path is first put in the form the program shows.
    for (const char c : shown_abs_path(canonical)) quoted += c == '\\' ? "\\\\" : std::string(1, c);
    // The double quotes keep the value one word for the shell, even with spaces in the path, and
    // the single quotes inside make it an SQL string literal.
    const QueryOutput q = run_query(db_, "growth.sql", {{":root", "\"'" + quoted + "'\""}});
    ASSERT_EQ(q.exit_code, 0) << q.err;
    ASSERT_EQ(q.tables.size(), 1U) << q.out;
    // Both runs of proj were typed as "proj", so finding two rows shows that the canonical path is
    // matched as well as the typed one.
    EXPECT_EQ(q.tables[0].rows.size(), 2U);
  }
}

TEST_F(QueryPackTest, TopDirsSumsTheFilesBelowEachTopLevelDirectory) {
  const QueryOutput q = run_query(db_, "top_dirs.sql");
  ASSERT_EQ(q.exit_code, 0) << q.err;
  EXPECT_EQ(q.err, "");
  ASSERT_EQ(q.tables.size(), 1U) << q.out;
  EXPECT_EQ(q.tables[0].header, (Row{"dir", "files", "lines", "chars", "bytes"}));
  // Files directly in the root, such as README.md and notes.log, belong to no directory and are
  // not summed. An empty directory still gets a row of zeros.
  EXPECT_EQ(q.tables[0].rows, (Rows{
                                  {"src", "1", "5", "40", "44"},
                                  {"docs", "1", "3", "6", "8"},
                                  {"build", "1", "1", "4", "4"},
                                  {"assets", "0", "0", "0", "0"},
                              }));
  // In run 1 build was still a file, so it has no row, and assets did not exist yet. src sums
  // main.c and old.c: 4 + 2 lines, 28 + 3 characters, 31 + 4 bytes.
  const QueryOutput first = run_query(db_, "top_dirs.sql", {{":run", "1"}});
  ASSERT_EQ(first.tables.size(), 1U) << first.out;
  EXPECT_EQ(first.tables[0].rows, (Rows{
                                      {"src", "2", "6", "31", "35"},
                                      {"docs", "0", "0", "0", "0"},
                                  }));
}

// The commands in each file's header, run as written from a directory that holds runs.db,
// the scanned proj and, as the repository does, share/queries, with quorvel on PATH.
TEST_F(QueryPackTest, EveryFileWaitsForLocksAndEveryDocumentedCommandRunsCleanly) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD("the documented commands run quorvel by name from a POSIX shell");
  const std::string work = tree_.path("work");
  std::filesystem::create_directories(work + "/share");
  // Links instead of copies: the commands name their files by relative paths, and these resolve
  // from the work directory to the queries in the source tree.
  std::filesystem::create_directory_symlink(std::string(QUORVEL_SOURCE_DIR) + "/share/queries",
                                            work + "/share/queries");
  std::filesystem::create_directory_symlink(tree_.path("proj"), work + "/proj");
  const char* const path = std::getenv("PATH");
  // The directory of the built program comes first, so that a plain "quorvel" in a command finds
  // it before an installed one. The rest of PATH is kept for sqlite3 and the other tools.
  const std::string search = std::filesystem::path(quorvel_binary()).parent_path().string() + ":" +
                             (path != nullptr ? path : "/usr/bin:/bin");
  // A directory is listed in no particular order; the set sorts the names, so the files are run in
  // the same order each time.
  std::set<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(query_file("")))
    if (e.path().extension() == ".sql") files.insert(e.path().filename().string());
  // Adding or removing a query file means changing this number. It is a non-fatal check, so the
  // files that are there still get tested.
  EXPECT_EQ(files.size(), 9U);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::ifstream in(query_file(file));
    ASSERT_TRUE(in) << "missing " << file;
    std::string first;
    std::string second;
    std::getline(in, first);
    std::getline(in, second);
    // The timeout is in milliseconds and has to come before the first statement, or that statement
    // would fail at once on a locked database. documented_commands also counts on it, as it drops
    // the first line whatever it says.
    EXPECT_EQ(first, ".timeout 5000");
    EXPECT_THAT(second, ::testing::StartsWith("-- ")) << "no header comment";
    const std::vector<std::string> commands = documented_commands(query_file(file));
    ASSERT_FALSE(commands.empty()) << "no command under 'Run it with'";
    // Each file's commands start from the three runs, whatever another file deleted.
    std::filesystem::copy_file(db_, work + "/runs.db",
                               std::filesystem::copy_options::overwrite_existing);
    // Commands of one file share the same copy of the database and run in header order, so a later
    // one sees what an earlier one changed.
    for (const std::string& command : commands) {
      SCOPED_TRACE(command);
      // The program is replaced by /bin/sh here, so that redirections and quotes in the documented
      // command work as they would when typed.
      const RunResult run = run_quorvel(
          {"-c", command}, {.cwd = work, .env = {{"PATH", search}}, .program = "/bin/sh"});
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_EQ(run.err, "");
    }
  }
}

// Two runs of the same directory typed differently are one root; "." typed in two
// different directories is two roots.
TEST(QueryPackRootTest, SameRootMeansTheSameCanonicalDirectory) {
  // Each directory holds a file of a different name, so rows from the wrong root would show at
  // once.
  const TempTree tree{{"a/x.txt", "x\n"}, {"b/y.txt", "y\n"}};
  const std::string db = tree.path("runs.db");
  const std::string a = std::filesystem::canonical(tree.path("a")).string();
  {
    SCOPED_TRACE("a single run has nothing to compare with");
    ASSERT_NO_FATAL_FAILURE(export_run({".", "--format", "sqlite", "--db", db}, tree.path("a")));
    const QueryOutput q = run_query(db, "changes_last_two.sql");
    ASSERT_EQ(q.exit_code, 0) << q.err;
    ASSERT_EQ(q.tables.size(), 2U) << q.out;
    // The columns of the earlier run are empty, and the second table carries a single message
    // column in place of the usual nine. The time is read directly here, since the full list is
    // not complete until all three runs exist.
    EXPECT_EQ(q.tables[0].rows, (Rows{{"", "", "", "1", run_times(db)[0], "."}}));
    EXPECT_EQ(q.tables[1].rows,
              (Rows{{"run 1 is the first of its root and options: nothing to compare"}}));
  }
  ASSERT_NO_FATAL_FAILURE(export_run({".", "--format", "sqlite", "--db", db}, tree.path("b")));
  // The file has to grow before the third export: "x\n" is 2 lines and 2 bytes, "x\nxx\n" is 3
  // lines and 5 bytes, which gives the deltas 1 and 3 below.
  tree.file("a/x.txt", "x\nxx\n");
  ASSERT_NO_FATAL_FAILURE(export_run({a, "--format", "sqlite", "--db", db}, tree.root()));
  const std::vector<std::string> times = run_times(db);
  ASSERT_EQ(times.size(), 3U);
  {
    SCOPED_TRACE("changes_last_two");
    const QueryOutput q = run_query(db, "changes_last_two.sql");
    ASSERT_EQ(q.exit_code, 0) << q.err;
    ASSERT_EQ(q.tables.size(), 2U) << q.out;
    // Run 3 was typed as an absolute path and run 1 as ".", yet they pair up. Comparing roots as
    // typed would have found no earlier run for run 3, and "." alone would have matched run 2 of
    // the other directory.
    EXPECT_EQ(q.tables[0].rows, (Rows{{"1", times[0], ".", "3", times[2], a}}));
    EXPECT_EQ(q.tables[1].rows, (Rows{{"changed", "file", "x.txt", "2", "3", "1", "2", "5", "3"}}));
  }
  {
    SCOPED_TRACE("growth of '.' follows the directory of its latest run");
    const QueryOutput q = run_query(db, "growth.sql", {{":root", "."}});
    ASSERT_EQ(q.exit_code, 0) << q.err;
    ASSERT_EQ(q.tables.size(), 1U) << q.out;
    // "." was typed for runs 1 and 2. The later of them, run 2, decides on directory b, so neither
    // run of a appears and the deltas are empty.
    EXPECT_EQ(q.tables[0].rows, (Rows{{"2", times[1], ".", "1", "2", "2", "", ""}}));
  }
}

TEST(QueryPackProblemTest, ProblemFilesNamesUnreadableFilesWithTheirError) {
  const TempTree tree{{"proj/ok.txt", "fine\n"}, {"proj/secret.txt", "hidden away\n"}};
  const UnprivilegedUser user(tree.root());
  if (!user.available()) GTEST_SKIP() << user.reason() << ", and root reads a mode-000 file";
  // The export runs as another user, who must be able to create the database, and any journal
  // beside it, in this directory. The modes are set after the files are written, since mode 0
  // would also keep a non-root owner from writing.
  tree.dir("out").chmod("out", 0777).chmod("proj/secret.txt", 0);
  const std::string db = tree.path("out/runs.db");
  const RunResult run =
      run_quorvel({"proj", "--format", "sqlite", "--db", db}, user.options({.cwd = tree.root()}));
  // An unreadable file is recorded in its row and does not make the export fail.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const QueryOutput q = run_query(db, "problem_files.sql");
  ASSERT_EQ(q.exit_code, 0) << q.err;
  ASSERT_EQ(q.tables.size(), 1U) << q.out;
  // The system's own message and number are put in, so the text need not be spelled out here. On
  // Linux EACCES is 13, so it ends in "(os error 13)".
  const std::string error = std::string(scan::k_read_error_label) + ": " + std::strerror(EACCES) +
                            " (os error " + std::to_string(EACCES) + ")";
  // The size is known although the content is not: reading a file's metadata needs no read
  // permission on the file. "hidden away\n" has 12 bytes.
  EXPECT_EQ(q.tables[0].rows, (Rows{{"unreadable", "secret.txt", "file", "12", error}}));
}

// The fast path for very large trees: the CSV table loaded with the shell's .import holds
// the same rows as a database export of the same tree.
TEST(QueryPackFastPathTest, CsvImportHoldsTheSameRowsAsTheExport) {
  // The comma in the name makes the CSV field need quotes; without them the row would split in the
  // wrong place and every later column would shift.
  const TempTree tree{{"proj/a.txt", "a\nb\n"}, {"proj/sub/c, d.txt", "\"q\"\n"}};
  // A directory covers rows whose counts are empty. The shell prints NULL and empty text alike by
  // default, so the comparison below does not tell them apart.
  tree.dir("proj/empty");
  const RunResult csv =
      run_quorvel({"proj", "--format", "csv", "--out", "t.csv"}, {.cwd = tree.root()});
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  ASSERT_NO_FATAL_FAILURE(
      export_run({"proj", "--format", "sqlite", "--db", "runs.db"}, tree.root()));
  const std::string shell = sqlite3_shell();
  ASSERT_FALSE(shell.empty()) << "the sqlite3 shell is not on PATH (Debian package sqlite3)";
  // The table does not exist yet, so .import creates it and takes the column names from the first
  // CSV row. The queries below rely on those names.
  const RunResult import = run_quorvel({"db.sqlite", ".import --csv t.csv entries_csv"},
                                       {.cwd = tree.root(), .program = shell});
  ASSERT_EQ(import.exit_code, 0) << import.err;
  EXPECT_EQ(import.err, "");
  // Naming the columns fixes their order and limits the comparison to what both tables have.
  const std::string columns =
      "rel_path, kind, size_bytes, line_count, max_line_len, total_chars, error";
  const RunResult from_csv =
      run_quorvel({"db.sqlite", "SELECT " + columns + " FROM entries_csv ORDER BY rel_path"},
                  {.cwd = tree.root(), .program = shell});
  // No filter by run is needed, because this database holds a single export. Both queries sort by
  // path, as the two outputs are compared as plain text.
  const RunResult from_db =
      run_quorvel({"runs.db", "SELECT " + columns + " FROM entries ORDER BY rel_path"},
                  {.cwd = tree.root(), .program = shell});
  ASSERT_EQ(from_csv.exit_code, 0) << from_csv.err;
  ASSERT_EQ(from_db.exit_code, 0) << from_db.err;
  EXPECT_EQ(from_csv.out, from_db.out);
  EXPECT_THAT(from_db.out, ::testing::HasSubstr("sub/c, d.txt|file|4|2|3|3|\n"));
}

}  // namespace
}  // namespace quorvel::testing
