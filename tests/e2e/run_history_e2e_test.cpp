// The run history made safe to use: what a failed export leaves and how it goes away,
// comparisons of like with like, refusals that say what to set, answers that say when they
// are empty, deleting a run, loading a CSV table, and WAL databases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "query_shell.hpp"
#include "support/files.hpp"
#include "support/run_quorvel.hpp"
#include "support/target.hpp"
#include "support/temp_tree.hpp"
#include "support/test_db.hpp"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace stdfs = std::filesystem;

// The columns an export and an import both determine, in a stable order.
const std::string k_entry_columns =
    "SELECT id, run_id, rel_path, abs_path, kind, size_bytes, typeof(size_bytes), line_count, "
    "typeof(line_count), max_line_len, typeof(max_line_len), total_chars, typeof(total_chars), "
    "is_binary, typeof(is_binary), truncated, typeof(truncated), error FROM entries ORDER BY id";
// SQLite types each value, not each column, and rows() hands every value back as text, so 1 and
// '1' would look alike. The typeof() columns keep an integer apart from the same digits stored as
// text. created_utc is left out because an export and an import happen at different moments.
const std::string k_run_columns =
    "SELECT id, root_path, include_hidden, typeof(include_hidden), depth, typeof(depth) FROM runs "
    "ORDER BY id";

// The first column of every row of the table at `index`, or nothing when it is missing.
std::vector<std::string> first_column(const QueryOutput& q, std::size_t index) {
  // An index past the last table gives an empty list rather than a crash, so a caller that expects
  // ids sees an ordinary mismatch. A row without cells makes at(0) throw, which GoogleTest reports
  // as a failure.
  std::vector<std::string> cells;
  if (q.tables.size() <= index) return cells;
  for (const Row& row : q.tables[index].rows) cells.push_back(row.at(0));
  return cells;
}

// The two tables of a comparison: the runs compared, then the changes between them.
void expect_comparison(const QueryOutput& q, const std::string& from, const std::string& to,
                       const Rows& changes) {
  // A failed ASSERT leaves this helper but not the test that called it. The checks go from status
  // to table count to a first row because each later line indexes into what the one before it
  // proved to be there.
  ASSERT_EQ(q.exit_code, 0) << q.err;
  ASSERT_EQ(q.tables.size(), 2U) << q.out;
  ASSERT_FALSE(q.tables[0].rows.empty()) << q.out;
  EXPECT_EQ(q.tables[0].rows[0].at(0), from);
  // In the first table, column 0 holds the id of the older run and column 3 that of the newer one.
  EXPECT_EQ(q.tables[0].rows[0].at(3), to);
  // A change row is the change, the entry's kind and its path, then two triples of before, after
  // and difference. For b.txt going from "b\n" to "b\nb\n" they are 2, 3, 1 for lines (the empty
  // piece after the last newline counts) and 2, 4, 2 for bytes.
  EXPECT_EQ(q.tables[1].rows, changes);
}

// Runs 1 and 2 of proj written whole, run 3 cut short by a refused fourth row: the trace a
// failed or killed export leaves.
class FailedExportTest : public ::testing::Test {
 protected:
  // The order matters: the trigger names run 3, so exactly two whole runs must be stored before
  // it. Each ASSERT_NO_FATAL_FAILURE stops the setup when an export fails, since an ASSERT inside
  // export_run returns from export_run alone.
  void SetUp() override {
    tree_.file("proj/a.txt", "a\n").file("proj/b.txt", "b\n").file("proj/c.txt", "c\n");
    db_ = tree_.path("runs.db");
    ASSERT_NO_FATAL_FAILURE(export_run({"proj", "--format", "sqlite", "--db", db_}, tree_.root()));
    // The edit between the runs gives runs 1 and 2 one difference, which the comparison must find
    // again once run 3 has been deleted.
    tree_.file("proj/b.txt", "b\nb\n");
    ASSERT_NO_FATAL_FAILURE(export_run({"proj", "--format", "sqlite", "--db", db_}, tree_.root()));
    // The trigger is stored in the database file, so it also fires for the separate quorvel
    // process. It runs before each insert: the root, a.txt and b.txt pass while the count is 0, 1
    // and 2, and c.txt meets a count of 3 and is refused. ABORT undoes the refused statement and
    // leaves the earlier rows of the transaction in place.
    TestDb(db_).exec(
        "CREATE TRIGGER refuse_fourth BEFORE INSERT ON entries "
        "WHEN NEW.run_id = 3 AND (SELECT count(*) FROM entries WHERE run_id = 3) = 3 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // run_quorvel is called directly because export_run demands success and a silent stderr, and
    // this export has to fail.
    const RunResult failed =
        run_quorvel({"proj", "--format", "sqlite", "--db", db_}, {.cwd = tree_.root()});
    ASSERT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.err, "Error: refused\n");
    TestDb(db_).exec("DROP TRIGGER refuse_fourth");
  }

  // GoogleTest builds a new fixture object for each test, so every test has its own tree and
  // database, and deleting a run in one cannot disturb another. db_ is a path inside tree_ and is
  // of use only as long as tree_ lives.
  TempTree tree_;
  std::string db_;
};

TEST_F(FailedExportTest, LeavesTheRowsUpToTheFailureWhichRunsCounts) {
  EXPECT_THAT(TestDb(db_).rows("SELECT rel_path FROM entries WHERE run_id = 3 ORDER BY id"),
              ElementsAre(".", "a.txt", "b.txt"));
  const QueryOutput q = run_query(db_, "runs.sql");
  ASSERT_EQ(q.exit_code, 0) << q.err;
  ASSERT_EQ(q.tables.size(), 1U) << q.out;
  EXPECT_EQ(first_column(q, 0), (std::vector<std::string>{"1", "2", "3"}));
  // The header is checked before column 5 is read, so that a reordered runs.sql fails here with a
  // plain cause instead of as odd counts below.
  ASSERT_EQ(q.tables[0].header.at(5), "entries");
  std::vector<std::string> entries;
  for (const Row& row : q.tables[0].rows) entries.push_back(row.at(5));
  // A whole run has 4 entries, the root directory and three files; the cut one stops at 3.
  EXPECT_EQ(entries, (std::vector<std::string>{"4", "4", "3"}));
}

TEST_F(FailedExportTest, GoesAwayWithDeleteRunAndTheComparisonsPairTheRunsLeft) {
  {
    SCOPED_TRACE("compared as it is, the cut run lacks the paths it never wrote");
    const QueryOutput q = run_query(db_, "changes_last_two.sql");
    ASSERT_EQ(q.exit_code, 0) << q.err;
    ASSERT_EQ(q.tables.size(), 2U) << q.out;
    // Here the last two runs are 2 and 3. b.txt is the same in both, so the one change is c.txt.
    // The missing side is an empty cell and the difference counts it as zero: 2, nothing, -2.
    EXPECT_EQ(q.tables[1].rows, (Rows{{"removed", "file", "c.txt", "2", "", "-2", "2", "", "-2"}}));
  }
  const QueryOutput deleted = run_query(db_, "delete_run.sql", {{":run", "3"}});
  ASSERT_EQ(deleted.exit_code, 0) << deleted.err;
  expect_comparison(run_query(db_, "changes_last_two.sql"), "1", "2",
                    {{"changed", "file", "b.txt", "2", "3", "1", "2", "4", "2"}});
}

// Runs 1 and 4 use the default options, run 2 differs by --depth and run 3 by --all. a.txt changes
// just before run 4, so the expected pair is 1 and 4 even though two runs lie between them.
TEST(RunComparisonTest, OnlyRunsTakenWithTheSameOptionsAreCompared) {
  const TempTree tree{{"proj/a.txt", "a\n"}, {"proj/sub/b.txt", "b\n"}, {"proj/.h", "h"}};
  const std::string db = tree.path("runs.db");
  // The lambda returns nothing and cannot stop the test by itself when export_run fails, which is
  // why each call below is wrapped in ASSERT_NO_FATAL_FAILURE.
  const auto exported = [&](std::vector<std::string> extra) {
    std::vector<std::string> args{"proj", "--format", "sqlite", "--db", db};
    args.insert(args.end(), extra.begin(), extra.end());
    export_run(args, tree.root());
  };
  ASSERT_NO_FATAL_FAILURE(exported({}));
  ASSERT_NO_FATAL_FAILURE(exported({"--depth", "0"}));
  ASSERT_NO_FATAL_FAILURE(exported({"--all"}));
  tree.file("proj/a.txt", "a\na\n");
  ASSERT_NO_FATAL_FAILURE(exported({}));
  {
    SCOPED_TRACE("changes_last_two");
    expect_comparison(run_query(db, "changes_last_two.sql"), "1", "4",
                      {{"changed", "file", "a.txt", "2", "3", "1", "2", "4", "2"}});
  }
  {
    SCOPED_TRACE("growth");
    EXPECT_EQ(first_column(run_query(db, "growth.sql"), 0), (std::vector<std::string>{"1", "4"}));
  }
  {
    SCOPED_TRACE("changes_between");
    // Run 2 covers the depth mismatch and run 3 the hidden-files mismatch; both must give the same
    // refusal.
    for (const char* other : {"2", "3"}) {
      const QueryOutput q = run_query(db, "changes_between.sql", {{":from", "1"}, {":to", other}});
      EXPECT_NE(q.exit_code, 0);
      EXPECT_THAT(q.err, HasSubstr("the runs were taken with different --all or --depth: set "
                                   ":force to 1 to compare them all the same"));
      // One table means that the pair was shown and the changes were held back. With :force set to
      // 1 the second table appears and the status is 0.
      ASSERT_EQ(q.tables.size(), 1U) << q.out;
      EXPECT_EQ(q.tables[0].rows[0].back(), "different --all or --depth");
      const QueryOutput forced =
          run_query(db, "changes_between.sql", {{":from", "1"}, {":to", other}, {":force", "1"}});
      EXPECT_EQ(forced.exit_code, 0) << forced.err;
      EXPECT_EQ(forced.tables.size(), 2U) << forced.out;
    }
  }
}

// A refusal says in a sentence what to set, leaves the comparison out and ends the shell
// with a status other than 0; the first table still names the pair and the problem.
TEST(QueryRefusalTest, ChangesBetweenNamesTheParameterToSet) {
  // Two exports give ids 1 and 2, so 9 is an id that no run has.
  const TempTree tree{{"proj/a.txt", "a\n"}};
  const std::string db = tree.path("runs.db");
  ASSERT_NO_FATAL_FAILURE(export_run({"proj", "--format", "sqlite", "--db", db}, tree.root()));
  ASSERT_NO_FATAL_FAILURE(export_run({"proj", "--format", "sqlite", "--db", db}, tree.root()));
  struct Case {
    Params params;
    std::string problem;
    std::string says;
  };
  // :from is looked at before :to: with neither set, the sentence names :from. The last case shows
  // that :force lifts the check on options and not the one on a run's existence.
  const Case cases[] = {
      {{},
       ":from is not set",
       ":from is not set: set it to the id of the older run (runs.sql lists them)"},
      {{{":from", "1"}},
       ":to is not set",
       ":to is not set: set it to the id of the newer run (runs.sql lists them)"},
      {{{":from", "9"}, {":to", "2"}},
       "run 9 does not exist",
       "no run has the id given as :from (runs.sql lists the runs)"},
      {{{":from", "1"}, {":to", "9"}},
       "run 9 does not exist",
       "no run has the id given as :to (runs.sql lists the runs)"},
      {{{":from", "9"}, {":to", "2"}, {":force", "1"}},
       "run 9 does not exist",
       "no run has the id given as :from (runs.sql lists the runs)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const QueryOutput q = run_query(db, "changes_between.sql", c.params);
    EXPECT_NE(q.exit_code, 0);
    EXPECT_THAT(q.err, HasSubstr(c.says));
    ASSERT_EQ(q.tables.size(), 1U) << q.out;
    EXPECT_EQ(q.tables[0].rows.at(0).back(), c.problem);
  }
}

TEST(QueryRefusalTest, ARunOrRootThatNoRunHasIsRefused) {
  const TempTree tree{{"proj/a.txt", "a\n"}};
  const std::string db = tree.path("runs.db");
  ASSERT_NO_FATAL_FAILURE(export_run({"proj", "--format", "sqlite", "--db", db}, tree.root()));
  struct Case {
    std::string file;
    Params params;
    std::string says;
  };
  const std::string no_run = "no run has the id given as :run (runs.sql lists the runs)";
  const Case cases[] = {
      {"largest_files.sql", {{":run", "9"}}, no_run},
      {"problem_files.sql", {{":run", "9"}}, no_run},
      {"top_dirs.sql", {{":run", "9"}}, no_run},
      {"growth.sql",
       {{":root", "nowhere"}},
       "no run has the root given as :root (runs.sql lists the roots as typed)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QueryOutput q = run_query(db, c.file, c.params);
    EXPECT_NE(q.exit_code, 0);
    EXPECT_THAT(q.err, HasSubstr(c.says));
    // Unlike changes_between.sql, these files print nothing on stdout when they refuse, so there
    // is no table to look into.
    EXPECT_EQ(q.out, "");
  }
}

// An answer without rows is a note that says so, not nothing at all, and no failure.
TEST(EmptyAnswerTest, EachFileSaysWhenItHasNothingToShow) {
  // The single empty file serves three notes at once: it has no lines, characters or bytes to
  // rank, it is no problem file, and it leaves proj without a top-level directory.
  const TempTree tree{{"proj/empty.txt", ""}, {"solo/a.txt", "a\n"}};
  const std::string db = tree.path("runs.db");
  const std::string solo = tree.path("solo.db");
  ASSERT_NO_FATAL_FAILURE(export_run({"proj", "--format", "sqlite", "--db", db}, tree.root()));
  ASSERT_NO_FATAL_FAILURE(export_run({"proj", "--format", "sqlite", "--db", db}, tree.root()));
  ASSERT_NO_FATAL_FAILURE(export_run({"solo", "--format", "sqlite", "--db", solo}, tree.root()));
  const std::string none = tree.path("none.db");
  ASSERT_NO_FATAL_FAILURE(export_run({"solo", "--format", "sqlite", "--db", none}, tree.root()));
  // Deleting the one run leaves a database whose tables exist but are empty, which is the state
  // behind "the database holds no runs yet".
  ASSERT_EQ(run_query(none, "delete_run.sql", {{":run", "1"}}).exit_code, 0);
  struct Case {
    std::string db;
    std::string file;
    Params params;
    std::string note;
  };
  // Where no :run is given the newest run is meant, hence "run 2" in the notes on problem files,
  // directories and largest files.
  const Case cases[] = {
      {db, "changes_last_two.sql", {}, "no changes between run 1 and run 2"},
      {db,
       "changes_between.sql",
       {{":from", "1"}, {":to", "2"}},
       "no changes between run 1 and run 2"},
      {db, "problem_files.sql", {}, "run 2 has no problem files"},
      {db, "top_dirs.sql", {}, "run 2 has no top-level directories"},
      {db, "largest_files.sql", {}, "run 2 has no files with lines, characters or bytes"},
      {solo,
       "changes_last_two.sql",
       {},
       "run 1 is the first of its root and options: nothing to compare"},
      {none, "runs.sql", {}, "the database holds no runs yet"},
      {none, "changes_last_two.sql", {}, "the database holds no runs yet"},
      {none, "growth.sql", {}, "the database holds no runs yet"},
      {none, "largest_files.sql", {}, "the database holds no runs yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.note);
    const QueryOutput q = run_query(c.db, c.file, c.params);
    EXPECT_EQ(q.exit_code, 0) << q.err;
    EXPECT_EQ(q.err, "");
    ASSERT_FALSE(q.tables.empty()) << q.out;
    // The note is looked for in the last table because a file may print another table before it,
    // as the comparisons do with the pair of runs.
    EXPECT_EQ(q.tables.back().header, (Row{"note"}));
    EXPECT_EQ(q.tables.back().rows, (Rows{{c.note}}));
  }
}

// A path far longer than the shell's default column width is shown whole on its row, so
// that each row of an answer stays one line on the screen.
TEST(QueryLayoutTest, LongValuesStayOnTheirRow) {
  // The name of 90 characters makes the path 96 long with "/f.txt". Were it wrapped, the answer
  // would have more than 5 lines. The tree holds one file, so that file heads all three rankings
  // and the path must be the same in each row.
  const std::string long_dir(90, 'd');
  const TempTree tree{{"proj/" + long_dir + "/f.txt", "one\ntwo\n"}};
  const std::string db = tree.path("runs.db");
  ASSERT_NO_FATAL_FAILURE(export_run({"proj", "--format", "sqlite", "--db", db}, tree.root()));
  const QueryOutput q = run_query(db, "largest_files.sql");
  ASSERT_EQ(q.exit_code, 0) << q.err;
  // A header, its rule and one row for each ranking.
  EXPECT_EQ(lines_of(q.out).size(), 5U) << q.out;
  ASSERT_EQ(q.tables.size(), 1U) << q.out;
  for (const Row& row : q.tables[0].rows) EXPECT_EQ(row.at(2), long_dir + "/f.txt");
}

// Each run has 4 entries: the root, a.txt, b and b/c.txt. The middle run is deleted, so that a
// neighbour on either side would show a condition that reaches too far.
TEST(DeleteRunTest, RemovesTheRunAndItsEntriesAndNothingElse) {
  const TempTree tree{{"proj/a.txt", "a\n"}, {"proj/b/c.txt", "c\n"}};
  const std::string db = tree.path("runs.db");
  for (int i = 0; i < 3; ++i)
    ASSERT_NO_FATAL_FAILURE(export_run({"proj", "--format", "sqlite", "--db", db}, tree.root()));
  const std::vector<std::string> kept_before =
      TestDb(db).rows("SELECT * FROM entries WHERE run_id <> 2 ORDER BY id");

  const QueryOutput q = run_query(db, "delete_run.sql", {{":run", "2"}});
  ASSERT_EQ(q.exit_code, 0) << q.err;
  EXPECT_EQ(q.err, "");
  ASSERT_EQ(q.tables.size(), 1U) << q.out;
  EXPECT_EQ(q.tables[0].header, (Row{"deleted_run", "created_utc", "root_path", "entries"}));
  EXPECT_EQ(q.tables[0].rows[0][0], "2");
  EXPECT_EQ(q.tables[0].rows[0][3], "4");

  const TestDb after(db);
  EXPECT_THAT(after.rows("SELECT id FROM runs ORDER BY id"), ElementsAre("1", "3"));
  EXPECT_EQ(after.rows("SELECT * FROM entries ORDER BY id"), kept_before);
  EXPECT_THAT(after.rows("SELECT count(*) FROM entries WHERE run_id NOT IN (SELECT id FROM runs)"),
              ElementsAre("0"));
  // foreign_key_check returns a row for each broken reference, so an empty answer means that none
  // is left.
  EXPECT_THAT(after.rows("PRAGMA foreign_key_check"), IsEmpty());

  const std::vector<std::string> left = after.rows("SELECT * FROM entries ORDER BY id");
  struct Refusal {
    Params params;
    std::string says;
  };
  // The second case repeats the deletion that has just succeeded: run 2 is gone, so its id is
  // refused like one that never existed. After each refusal the rows must equal those in `left`.
  const Refusal refusals[] = {
      {{}, ":run is not set: set it to the id of the run to delete (runs.sql lists them)"},
      {{{":run", "2"}}, "no run has the id given as :run (runs.sql lists the runs)"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.says);
    const QueryOutput refused = run_query(db, "delete_run.sql", r.params);
    EXPECT_NE(refused.exit_code, 0);
    EXPECT_THAT(refused.err, HasSubstr(r.says));
    EXPECT_EQ(refused.out, "");
    EXPECT_THAT(after.rows("SELECT id FROM runs ORDER BY id"), ElementsAre("1", "3"));
    EXPECT_EQ(after.rows("SELECT * FROM entries ORDER BY id"), left);
  }
}

TEST(DeleteRunTest, AFailureHalfwayKeepsEveryRow) {
  const TempTree tree{{"proj/a.txt", "a\n"}};
  const std::string db = tree.path("runs.db");
  ASSERT_NO_FATAL_FAILURE(export_run({"proj", "--format", "sqlite", "--db", db}, tree.root()));
  // The trigger lets entries be deleted and refuses the deletion of the run itself. If the entries
  // went first and stayed gone, the count below would be 0; 2, the root and a.txt, shows that both
  // steps stand or fall together.
  TestDb(db).exec(
      "CREATE TRIGGER keep_runs BEFORE DELETE ON runs BEGIN SELECT RAISE(ABORT, 'kept'); END");
  const QueryOutput q = run_query(db, "delete_run.sql", {{":run", "1"}});
  EXPECT_NE(q.exit_code, 0);
  EXPECT_THAT(q.err, ::testing::HasSubstr("kept"));
  const TestDb after(db);
  EXPECT_THAT(after.rows("SELECT count(*) FROM runs"), ElementsAre("1"));
  EXPECT_THAT(after.rows("SELECT count(*) FROM entries"), ElementsAre("2"));
}

// Feeds the CSV file to the shell's standard input and reads import_csv.sql.
RunResult import_csv(const std::string& cwd, const std::string& csv, const std::string& db,
                     const Params& params) {
  // With sh -c, the argument after the script becomes $0, here the sqlite3 shell, and the rest
  // become "$@", so they need no quoting. exec puts sqlite3 in place of sh, and the exit code is
  // its own. The CSV path stands in the script between single quotes and must not contain one; a
  // relative path is resolved in `cwd`.
  std::vector<std::string> args{"-c", "exec \"$0\" \"$@\" < '" + csv + "'", sqlite3_shell(),
                                "-batch"};
  // The -cmd commands run before the commands given after the database name, so the parameters are
  // set when import_csv.sql is read.
  for (const auto& [name, value] : params) {
    args.push_back("-cmd");
    args.push_back(".parameter set " + name + " " + value);
  }
  args.push_back(db);
  // The script is passed as an argument because standard input is already taken by the CSV data.
  args.push_back(".read '" + query_file("import_csv.sql") + "'");
  return run_quorvel(args, {.cwd = cwd, .program = "/bin/sh"});
}

TEST(ImportCsvTest, StoresTheRowsAnExportStores) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD("the import rebuilds abs_path from the POSIX path realpath gives");
  ASSERT_FALSE(sqlite3_shell().empty()) << "the sqlite3 shell is not on PATH";
  // Each file tries one thing: a name with a comma and quotes needs CSV quoting, long.txt exceeds
  // --max-bytes 8, .hidden needs --all, and x.txt lies below --depth 1 and must stay out.
  const TempTree tree{{"proj/a.txt", "a\nb\n"},
                      {"proj/sub/c, \"d\".txt", "q\nline two\n"},
                      {"proj/long.txt", "0123456789abcdef\n"},
                      {"proj/.hidden/h.txt", "h\n"},
                      {"proj/deep/er/x.txt", "x\n"}};
  // The PNG bytes contain NULs, so the length of 16 is given; without it the string would end
  // after the first 8 bytes.
  tree.dir("proj/empty")
      .file("proj/logo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16))
      .symlink("proj/link", "a.txt");
  // Both exports must get the same options, or the two databases would differ for reasons that
  // have nothing to do with the import.
  const std::vector<std::string> options{"--all", "--depth", "1", "--max-bytes", "8"};
  std::vector<std::string> csv_args{"proj", "--format", "csv", "--out", "t.csv"};
  std::vector<std::string> db_args{"proj", "--format", "sqlite", "--db", "exported.db"};
  csv_args.insert(csv_args.end(), options.begin(), options.end());
  db_args.insert(db_args.end(), options.begin(), options.end());
  ASSERT_NO_FATAL_FAILURE(export_run(csv_args, tree.root()));
  ASSERT_NO_FATAL_FAILURE(export_run(db_args, tree.root()));

  // abs_path holds the resolved path, and the temporary directory may itself be reached through a
  // symbolic link. As a parameter it is quoted twice: the double quotes keep it one argument of
  // the dot-command, the single quotes make it an SQL string.
  const std::string canonical = stdfs::canonical(tree.path("proj")).string();
  const RunResult run = import_csv(tree.root(), "t.csv", "imported.db",
                                   {{":root", "proj"},
                                    {":abs_root", "\"'" + canonical + "'\""},
                                    {":hidden", "1"},
                                    {":depth", "1"}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<Table> shown = parse_columns(run.out);
  ASSERT_EQ(shown.size(), 1U) << run.out;
  // The 12 entries are the root, six at its top besides sub and deep counted with them as eight,
  // and three one level down.
  EXPECT_EQ(shown[0].rows, (Rows{{"1", "proj", "12"}}));

  const TestDb exported(tree.path("exported.db"));
  const TestDb imported(tree.path("imported.db"));
  EXPECT_EQ(imported.rows(k_run_columns), exported.rows(k_run_columns));
  EXPECT_EQ(imported.rows(k_entry_columns), exported.rows(k_entry_columns));
  // The import leaves content NULL, which is why k_entry_columns does not select it and it is
  // checked here by itself.
  EXPECT_THAT(imported.rows("SELECT count(*) FROM entries WHERE content IS NOT NULL"),
              ElementsAre("0"));
  EXPECT_THAT(imported.rows("SELECT created_utc FROM runs")[0],
              ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}"
                                      "(\\.[0-9]{3})?\\+00:00"));
  // The tables are made exactly as quorvel makes them, so the file is one it can extend.
  const std::string schema = "SELECT type, name, sql FROM sqlite_master ORDER BY name";
  EXPECT_EQ(imported.rows(schema), exported.rows(schema));
}

// The import gets neither :hidden nor :depth, yet it has to count as taken with the default
// options, since changes_last_two.sql pairs runs of like options. The CSV is written after the
// edit to b.txt, so the imported run 2 is the newer side.
TEST(ImportCsvTest, AnImportedRunIsComparedWithTheExportsOfItsRoot) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD("the import rebuilds abs_path from the POSIX path realpath gives");
  const TempTree tree{{"proj/a.txt", "a\n"}, {"proj/b.txt", "b\n"}};
  ASSERT_NO_FATAL_FAILURE(
      export_run({"proj", "--format", "sqlite", "--db", "runs.db"}, tree.root()));
  tree.file("proj/b.txt", "b\nb\n");
  ASSERT_NO_FATAL_FAILURE(export_run({"proj", "--format", "csv", "--out", "t.csv"}, tree.root()));
  const std::string canonical = stdfs::canonical(tree.path("proj")).string();
  const RunResult run = import_csv(tree.root(), "t.csv", "runs.db",
                                   {{":root", "proj"}, {":abs_root", "\"'" + canonical + "'\""}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const QueryOutput q = run_query(tree.path("runs.db"), "changes_last_two.sql");
  ASSERT_EQ(q.tables.size(), 2U) << q.out;
  EXPECT_EQ(q.tables[1].rows, (Rows{{"changed", "file", "b.txt", "2", "3", "1", "2", "4", "2"}}));
}

TEST(ImportCsvTest, AFailedImportStoresNothing) {
  const TempTree tree{{"proj/a.txt", "a\n"}};
  ASSERT_NO_FATAL_FAILURE(
      export_run({"proj", "--format", "sqlite", "--db", "runs.db"}, tree.root()));
  ASSERT_NO_FATAL_FAILURE(export_run({"proj", "--format", "csv", "--out", "t.csv"}, tree.root()));
  const std::vector<std::string> before =
      TestDb(tree.path("runs.db")).rows("SELECT * FROM entries ORDER BY id");
  // Without :root the import is refused, after the table was read, by a sentence that says
  // what to set.
  const RunResult run = import_csv(tree.root(), "t.csv", "runs.db", {});
  EXPECT_NE(run.exit_code, 0);
  EXPECT_THAT(run.err, HasSubstr(":root is not set: set it to the root path as it was typed for "
                                 "quorvel, as in -cmd \".parameter set :root proj\""));
  // The refusal must come as its own sentence, without SQLite's message about a failed constraint.
  EXPECT_THAT(run.err, Not(HasSubstr("constraint")));
  const TestDb after(tree.path("runs.db"));
  EXPECT_THAT(after.rows("SELECT count(*) FROM runs"), ElementsAre("1"));
  EXPECT_EQ(after.rows("SELECT * FROM entries ORDER BY id"), before);
  // Into a new file: not even the tables stay.
  EXPECT_NE(import_csv(tree.root(), "t.csv", "new.db", {}).exit_code, 0);
  EXPECT_THAT(TestDb(tree.path("new.db")).rows("SELECT name FROM sqlite_master"), IsEmpty());
}

// A database the user switched to WAL once: the same rows, and once the export has ended,
// no -wal or -shm file beside it.
TEST(WalDatabaseTest, ExportStoresTheSameRowsAndLeavesNoWalFiles) {
  const TempTree tree{{"proj/a.txt", "alpha\n"}, {"proj/sub/b.md", "# b\n"}};
  const std::string wal = tree.path("wal.db");
  // WAL mode is recorded in the database file, so the exports find it although they open the file
  // in processes of their own.
  TestDb(wal).exec("PRAGMA journal_mode=WAL");
  // The first round creates the tables in a WAL database, the second adds to tables that exist.
  for (int i = 0; i < 2; ++i) {
    ASSERT_NO_FATAL_FAILURE(export_run({"proj", "--format", "sqlite", "--db", wal}, tree.root()));
    ASSERT_NO_FATAL_FAILURE(
        export_run({"proj", "--format", "sqlite", "--db", "plain.db"}, tree.root()));
    // This is checked before the test opens its own readers, because a connection that reads a WAL
    // database may create these files itself. SQLite removes them when the last connection closes
    // properly.
    EXPECT_FALSE(stdfs::exists(wal + "-wal"));
    EXPECT_FALSE(stdfs::exists(wal + "-shm"));
  }
  const TestDb plain(tree.path("plain.db"));
  const TestDb in_wal(wal);
  // created_utc is not selected, as the two databases are filled by exports at different times.
  const std::string runs = "SELECT id, root_path, include_hidden, depth FROM runs ORDER BY id";
  const std::string entries = "SELECT * FROM entries ORDER BY id";
  EXPECT_THAT(in_wal.rows("PRAGMA journal_mode"), ElementsAre("wal"));
  EXPECT_THAT(plain.rows("PRAGMA journal_mode"), ElementsAre("delete"));
  EXPECT_EQ(in_wal.rows(runs), plain.rows(runs));
  EXPECT_EQ(in_wal.rows(entries), plain.rows(entries));
  // Two runs of 4 entries each: the root, a.txt, sub and sub/b.md. The count also keeps the
  // comparison above from passing on two empty tables.
  EXPECT_THAT(in_wal.rows(entries), ::testing::SizeIs(8));
}

}  // namespace
}  // namespace quorvel::testing
