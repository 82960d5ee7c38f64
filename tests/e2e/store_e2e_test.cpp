/*
 * Runs the quorvel program as a separate command over a small temporary tree and checks what its
 * SQLite export leaves behind: exit code, both output streams, files on disk and database rows.
 * Each test builds its own Fixture, so no database or scanned file carries over from one test to
 * another. Where a database results, a TestDb opens it and returns rows as text, columns joined by
 * "|" and nulls shown as NULL, to compare with literals. Tests about history, refusals and locks
 * run the program once to create the database and then again under the condition they check.
 * Expected counts and row ids follow from the five entries of the tree, so changing the tree means
 * changing the literals throughout.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/files.hpp"
#include "support/open_watch.hpp"
#include "support/run_quorvel.hpp"
#include "support/target.hpp"
#include "support/temp_tree.hpp"
#include "support/test_db.hpp"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The fixture tree: a root "proj" with a text file, a binary file and a subdirectory,
// next to a place for databases outside the scanned tree.
struct Fixture {
  TempTree tree;
  // The explicit length 6 keeps the two zero bytes in b.bin: 1 + 3 + 2 bytes, where a plain C
  // string would stop after "ELF". The literal is split after \x7f because a hex escape takes
  // every hex digit that follows and would swallow the E.
  Fixture() {
    tree.file("proj/a.txt", "alpha\nbeta\n")
        .file("proj/b.bin", std::string("\x7f"
                                        "ELF\0\0",
                                        6))
        .file("proj/sub/c.md", "# c");
    // Starts out empty and sits beside proj, so databases written here never become entries of the
    // scan, and a test can list the directory to see exactly what a run created.
    tree.dir("dbs");
  }
  // An empty name gives the path of the directory itself, which the test of unopenable paths uses.
  [[nodiscard]] std::string db(std::string_view name) const {
    return tree.path("dbs/" + std::string(name));
  }
  [[nodiscard]] std::string proj() const { return tree.path("proj"); }
};

// Holds only when the root is typed as "proj", since the summary repeats it as typed. The two dirs
// are the root itself and sub; the binary file is also counted among the three files.
constexpr std::string_view k_proj_summary =
    "quorvel summary\nroot: proj\nentries: 5 (dirs=2, files=3, binary_files=1)\n";

// The schema is compared character for character, indentation included, so even a whitespace
// change in the program's SQL fails here. SQLite stores the statements without IF NOT EXISTS. The
// autoindex comes from the UNIQUE constraint and has no SQL of its own, hence its NULL.
TEST(SqliteStoreE2E, CreatesANewDatabaseWithTheSchemaRunOneAndOneRowPerEntry) {
  const Fixture f;
  const std::string db_path = f.db("new.db");
  const RunResult run =
      run_quorvel({"proj", "--format", "sqlite", "--db", db_path}, {.cwd = f.tree.root()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, k_proj_summary);
  EXPECT_EQ(run.err, "");

  const TestDb db(db_path);
  // The statements as SQLite keeps them in the file, where other readers find them.
  EXPECT_THAT(
      db.rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid"),
      ElementsAre("table|runs|runs|CREATE TABLE runs (\n"
                  "            id INTEGER PRIMARY KEY,\n"
                  "            created_utc TEXT NOT NULL,\n"
                  "            root_path TEXT NOT NULL,\n"
                  "            include_hidden INTEGER NOT NULL,\n"
                  "            depth INTEGER\n"
                  "        )",
                  "table|entries|entries|CREATE TABLE entries (\n"
                  "            id INTEGER PRIMARY KEY,\n"
                  "            run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,\n"
                  "            rel_path TEXT NOT NULL,\n"
                  "            abs_path TEXT NOT NULL,\n"
                  "            kind TEXT NOT NULL,\n"
                  "            size_bytes INTEGER NOT NULL,\n"
                  "            line_count INTEGER NOT NULL,\n"
                  "            max_line_len INTEGER NOT NULL,\n"
                  "            total_chars INTEGER NOT NULL,\n"
                  "            is_binary INTEGER NOT NULL,\n"
                  "            truncated INTEGER NOT NULL,\n"
                  "            error TEXT,\n"
                  "            content TEXT,\n"
                  "            UNIQUE(run_id, rel_path)\n"
                  "        )",
                  "index|sqlite_autoindex_entries_1|entries|NULL",
                  "index|idx_entries_run|entries|CREATE INDEX idx_entries_run ON entries(run_id)",
                  "index|idx_entries_path|entries|CREATE INDEX idx_entries_path ON "
                  "entries(run_id, rel_path)"));

  const auto runs = db.rows("SELECT id, root_path, include_hidden, depth FROM runs");
  EXPECT_THAT(runs, ElementsAre("1|proj|0|NULL"));
  // The time differs on every run, so only its shape is checked: seconds with no fraction or with
  // 3, 6 or 9 digits, and the offset written as +00:00, not Z. The size assertion comes first
  // because created[0] would be out of bounds on an empty result.
  const auto created = db.rows("SELECT created_utc FROM runs");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_THAT(created[0],
              ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-"
                                      "9]{3}|\\.[0-9]{6}|\\.[0-9]{9})?\\+00:00"))
      << created[0];

  // Stored absolute paths have symbolic links resolved, so the expected ones are built from the
  // canonical root; the temporary directory may itself be reached through a link. With the error
  // code overload a failure gives an empty path, which then shows up as a mismatch instead of an
  // exception.
  std::error_code ec;
  const std::string root = std::filesystem::canonical(f.proj(), ec).string();
  // For a.txt, "alpha\nbeta\n" is 11 bytes; the text after the last newline counts as a line,
  // giving 3, the longest line is 5, and the characters without newlines are 5 + 4 = 9. The binary
  // file keeps its size but has zero counts and NULL content. Directory sizes depend on the file
  // system, so they are asked for at run time.
  EXPECT_THAT(
      db.rows("SELECT id, run_id, rel_path, abs_path, kind, size_bytes, line_count, "
              "max_line_len, total_chars, is_binary, truncated, error, content "
              "FROM entries ORDER BY id"),
      ElementsAre(
          "1|1|.|" + shown_abs_path(root) + "|dir|" + directory_size(root) + "|0|0|0|0|0|NULL|NULL",
          "2|1|a.txt|" + shown_abs_path(root + "/a.txt") + "|file|11|3|5|9|0|0|NULL|alpha\nbeta\n",
          "3|1|b.bin|" + shown_abs_path(root + "/b.bin") + "|file|6|0|0|0|1|0|NULL|NULL",
          "4|1|sub|" + shown_abs_path(root + "/sub") + "|dir|" + directory_size(root + "/sub") +
              "|0|0|0|0|0|NULL|NULL",
          "5|1|sub/c.md|" + shown_abs_path(root + "/sub/c.md") + "|file|3|1|3|3|0|0|NULL|# c"));
}

// However the root is typed, the rows come in the entries' sorted order, the root's own
// row first, and their ids follow it: read back by id, or with no order asked for, which
// SQLite answers in row id order.
TEST(SqliteStoreE2E, StoresTheRowsInSortedOrderHoweverTheRootIsTyped) {
  const Fixture f;
  // The link points at the tree's own root, so linked/proj reaches the same directory as proj. It
  // lies outside proj and adds no entry to the scan.
  f.tree.symlink("linked", ".");
  std::error_code ec;
  const std::string canonical = std::filesystem::canonical(f.proj(), ec).string();
  struct Case {
    std::string root;
    std::string cwd;
  };
  const Case cases[] = {
      {".", f.proj()},
      {"proj/", f.tree.root()},
      {"./proj", f.tree.root()},
      {"linked/proj", f.tree.root()},
      {f.proj(), f.tree.path("dbs")},
  };
  // One list serves all the cases: relative and absolute paths must not depend on how the root was
  // typed or on the working directory.
  const std::vector<std::string> expected{
      "1|.|" + shown_abs_path(canonical),
      "2|a.txt|" + shown_abs_path(canonical + "/a.txt"),
      "3|b.bin|" + shown_abs_path(canonical + "/b.bin"),
      "4|sub|" + shown_abs_path(canonical + "/sub"),
      "5|sub/c.md|" + shown_abs_path(canonical + "/sub/c.md"),
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    // Wine shows the linked directory as a directory of its own, not as the link it is.
    if (windows_build() && c.root.starts_with("linked")) continue;
    // A new database for each case makes the ids start at 1 again; a shared one would continue at
    // 6 and no longer match the expected list.
    const std::string db_path = f.db("typed" + std::to_string(index++) + ".db");
    const RunResult run =
        run_quorvel({c.root, "--format", "sqlite", "--db", db_path}, {.cwd = c.cwd});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const TestDb db(db_path);
    // The run row keeps the root as typed, in contrast to the resolved paths in the entries.
    EXPECT_THAT(db.rows("SELECT root_path FROM runs"), ElementsAre(c.root));
    EXPECT_EQ(db.rows("SELECT id, rel_path, abs_path FROM entries ORDER BY id"), expected);
    EXPECT_EQ(db.rows("SELECT id, rel_path, abs_path FROM entries"), expected);
  }
}

TEST(SqliteStoreE2E, AppendsASecondExportAsRunTwoAndLeavesRunOneAsItWas) {
  const Fixture f;
  const std::string db_path = f.db("history.db");
  const std::vector<std::string> args{"proj", "--format", "sqlite", "--db", db_path};
  ASSERT_EQ(run_quorvel(args, {.cwd = f.tree.root()}).exit_code, 0);
  const TestDb db(db_path);
  // SELECT * takes in every column, so a second run that touched anything in the first run's rows,
  // even its time, would be noticed below.
  const auto first_run = db.rows("SELECT * FROM runs");
  const auto first_entries = db.rows("SELECT * FROM entries ORDER BY id");

  // Only the content changes, not the number of entries, which is why the same summary is expected
  // again. "changed\n" counts as 2 lines by the rule that gives the old text 3.
  f.tree.file("proj/a.txt", "changed\n");
  const RunResult second = run_quorvel(args, {.cwd = f.tree.root()});
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(second.out, k_proj_summary);

  EXPECT_EQ(db.rows("SELECT * FROM runs WHERE id = 1"), first_run);
  EXPECT_EQ(db.rows("SELECT * FROM entries WHERE run_id = 1 ORDER BY id"), first_entries);
  EXPECT_THAT(db.rows("SELECT id, root_path FROM runs ORDER BY id"),
              ElementsAre("1|proj", "2|proj"));
  EXPECT_THAT(db.rows("SELECT run_id, line_count, content FROM entries WHERE rel_path = 'a.txt' "
                      "ORDER BY run_id"),
              ElementsAre("1|3|alpha\nbeta\n", "2|2|changed\n"));
  EXPECT_THAT(db.rows("SELECT run_id, count(*) FROM entries GROUP BY run_id"),
              ElementsAre("1|5", "2|5"));
}

TEST(SqliteStoreE2E, RecordsTheRootAsTypedTheHiddenSwitchAndTheDepthLimit) {
  const Fixture f;
  f.tree.file("proj/.hidden", "h");
  struct Case {
    // The root must come first, because the summary check below reads it from options[0].
    std::vector<std::string> options;
    // Root, hidden switch, depth and the SQLite type of depth. The type tells a real NULL from the
    // text "NULL", and an integer 0 from the text "0".
    std::string run_row;
    std::string entry_count;
  };
  // The plain scan has 5 entries. Depth 0 drops sub/c.md and leaves 4, --all adds .hidden and
  // makes 6, and depth 1 still reaches sub/c.md, so it stays at 6.
  const Case cases[] = {
      {{"proj"}, "proj|0|NULL|null", "5"},
      // Depth 0 keeps the root and its direct members.
      {{"proj", "--depth", "0"}, "proj|0|0|integer", "4"},
      {{"proj", "--all"}, "proj|1|NULL|null", "6"},
      {{"proj", "--all", "--depth", "1"}, "proj|1|1|integer", "6"},
      {{"./proj/../proj/"}, "./proj/../proj/|0|NULL|null", "5"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    const std::string db_path = f.db("options" + std::to_string(index++) + ".db");
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--format", "sqlite", "--db", db_path});
    const RunResult run = run_quorvel(args, {.cwd = f.tree.root()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, ::testing::StartsWith("quorvel summary\nroot: " + c.options[0] + "\n"));
    const TestDb db(db_path);
    EXPECT_THAT(db.rows("SELECT root_path, include_hidden, depth, typeof(depth) FROM runs"),
                ElementsAre(c.run_row));
    EXPECT_THAT(db.rows("SELECT count(*) FROM entries"), ElementsAre(c.entry_count));
  }
}

// The working directory is proj itself, so the entries are the same five, but the summary needs
// its own literal because its root line reads "." here.
TEST(SqliteStoreE2E, DefaultsTheRootToTheWorkingDirectoryAsDot) {
  const Fixture f;
  const std::string db_path = f.db("dot.db");
  const RunResult run = run_quorvel({"--format", "sqlite", "--db", db_path}, {.cwd = f.proj()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "quorvel summary\nroot: .\nentries: 5 (dirs=2, files=3, binary_files=1)\n");
  EXPECT_THAT(TestDb(db_path).rows("SELECT root_path FROM runs"), ElementsAre("."));
}

// The program runs in the tree's root, so if ":memory:" were taken for a relative file name, the
// file would appear in the listing at the end.
TEST(SqliteStoreE2E, ExportsIntoAPrivateMemoryDatabaseAndLeavesNoFile) {
  const Fixture f;
  const RunResult run =
      run_quorvel({"proj", "--format", "sqlite", "--db", ":memory:"}, {.cwd = f.tree.root()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, k_proj_summary);
  EXPECT_EQ(run.err, "");
  EXPECT_THAT(names_in(f.tree.root()), ElementsAre("dbs", "proj"));
}

TEST(SqliteStoreE2E, WritesTheSummaryToTheOutFileAndNothingToStandardOutput) {
  const Fixture f;
  const std::string db_path = f.db("out.db");
  const std::string out_path = f.tree.path("summary.txt");
  const RunResult run = run_quorvel(
      {"proj", "--format", "sqlite", "--db", db_path, "--out", out_path}, {.cwd = f.tree.root()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(out_path), k_proj_summary);
  EXPECT_THAT(TestDb(db_path).rows("SELECT count(*) FROM entries"), ElementsAre("5"));
}

TEST(SqliteStoreE2E, RefusesToWriteTheSummaryOverTheDatabase) {
  const Fixture f;
  const std::string db_path = f.db("history.db");
  ASSERT_EQ(run_quorvel({"proj", "--format", "sqlite", "--db", db_path}, {.cwd = f.tree.root()})
                .exit_code,
            0);
  // The same file under another spelling: the earlier run and this one must both survive.
  const RunResult run =
      run_quorvel({"proj", "--format", "sqlite", "--db", db_path, "--out", "dbs/../dbs/history.db"},
                  {.cwd = f.tree.root()});
  // The refusal comes after the export: the exit code is 1, yet the ids read below include run 2.
  // Reading them also proves that the summary text did not replace the database.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Error: failed writing dbs/../dbs/history.db\n\nCaused by:\n"
            "    the output file is the database given with --db\n");
  EXPECT_THAT(TestDb(db_path).rows("SELECT id FROM runs"), ElementsAre("1", "2"));
}

TEST(SqliteStoreE2E, RefusesTheSummaryOverADatabaseNamedByAUri) {
  const Fixture f;
  const std::string db_path = f.db("history.db");
  // The file: URI spellings of the database that --out names plainly, the new file created
  // by this very run among them: every run stays in the database.
  const std::string absolute_escaped = f.tree.root() + "/dbs/hist%6Fry.db";
  struct Case {
    std::string db;
    std::string out;
  };
  // In turn: a relative path, an authority with an escaped letter (%6F is "o") and a query, an
  // empty authority with a fragment, and a query on a relative path. The first case creates the
  // database and the later ones append to it.
  const Case cases[] = {
      {"file:dbs/history.db", "dbs/history.db"},
      {"file://localhost" + absolute_escaped + "?mode=rwc", db_path},
      {"file:///" + absolute_escaped + "#fragment", "dbs/../dbs/history.db"},
      {"file:dbs/history.db?cache=private", db_path},
  };
  // Grows by one id for each case that really runs. The skip on Windows happens before the push,
  // so the expected ids stay without gaps there too.
  std::vector<std::string> runs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db);
    // "//tmp" names a network share on Windows, not the directory "/tmp".
    if (windows_build() && c.db.starts_with("file:////")) continue;
    const RunResult run = run_quorvel({"proj", "--format", "sqlite", "--db", c.db, "--out", c.out},
                                      {.cwd = f.tree.root()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: failed writing " + c.out +
                           "\n\nCaused by:\n    the output file is the database given with --db\n");
    runs.push_back(std::to_string(runs.size() + 1));
    EXPECT_THAT(TestDb(db_path).rows("SELECT id FROM runs"), ::testing::ElementsAreArray(runs));
  }
  // A URI taken literally as a file name, or with its query or fragment left on, would leave a
  // second file here.
  EXPECT_THAT(names_in(f.tree.path("dbs")), ElementsAre("history.db"));
  // A database in memory names no file, though its URI holds a path: nothing is refused.
  const RunResult memory = run_quorvel(
      {"proj", "--format", "sqlite", "--db", "file:other.db?mode=memory", "--out", "other.db"},
      {.cwd = f.tree.root()});
  EXPECT_EQ(memory.exit_code, 0) << memory.err;
  EXPECT_EQ(read_file(f.tree.path("other.db")), k_proj_summary);
}

TEST(SqliteStoreE2E, RequiresADatabasePathAndCreatesNothingWithoutOne) {
  const Fixture f;
  const RunResult run = run_quorvel({"proj", "--format", "sqlite"}, {.cwd = f.tree.root()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: --db is required when using --format sqlite\n");
  EXPECT_THAT(names_in(f.tree.root()), ElementsAre("dbs", "proj"));
  EXPECT_THAT(names_in(f.tree.path("dbs")), IsEmpty());
}

TEST(SqliteStoreE2E, ReportsADatabasePathThatCannotBeOpenedUnderTheOpenContext) {
  const Fixture f;
  const std::string folder = f.db("");
  const std::string bad = f.db("bad\xFF.db");
  // EF BF BD is U+FFFD in UTF-8, the replacement character: the program prints it where the path
  // holds the byte FF, which is not valid UTF-8.
  const std::string shown = f.db("bad\xEF\xBF\xBD.db");
  struct Case {
    std::string path;
    std::string err;
  };
  const Case cases[] = {
      {folder, "Error: failed to open sqlite db " + folder +
                   "\n\nCaused by:\n    unable to open database file: " + folder + "\n"},
      {bad, "Error: failed to open sqlite db " + shown +
                "\n\nCaused by:\n    Invalid path: " + shown + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Wine hands the program U+FFFD for the invalid byte: a valid name it can create.
    if (windows_build() && c.path == bad) continue;
    const RunResult run =
        run_quorvel({"proj", "--format", "sqlite", "--db", c.path}, {.cwd = f.tree.root()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
  // The directory named as the database is untouched, and no file of either name exists.
  EXPECT_THAT(names_in(f.tree.path("dbs")), IsEmpty());
}

TEST(SqliteStoreE2E, LeavesAFileThatIsNotADatabaseAsItWasAndSaysSoWithoutContext) {
  const Fixture f;
  const std::string not_db = f.db("notes.txt");
  // The 200 lines come to 5890 bytes, well beyond the 100-byte header of a SQLite file. The file
  // must not be empty, because SQLite accepts an empty file as a new database.
  std::string notes;
  for (int i = 0; i < 200; ++i) notes += "line " + std::to_string(i) + " of a plain text file\n";
  f.tree.file("dbs/notes.txt", notes);
  const RunResult run =
      run_quorvel({"proj", "--format", "sqlite", "--db", not_db}, {.cwd = f.tree.root()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: file is not a database\n");
  EXPECT_EQ(read_file(not_db), notes);
  EXPECT_THAT(names_in(f.tree.path("dbs")), ElementsAre("notes.txt"));
}

// The script from the end of the entries table on: what SQLite is handed when the first
// index statement is prepared.
constexpr std::string_view k_schema_after_entries =
    "\n"
    "\n"
    "        CREATE INDEX IF NOT EXISTS idx_entries_run ON entries(run_id);\n"
    "        CREATE INDEX IF NOT EXISTS idx_entries_path ON entries(run_id, rel_path);\n"
    "        ";

TEST(SqliteStoreE2E, ReportsPreparedTablesThatLackAColumnAsSqliteDescribesThem) {
  const Fixture f;
  struct Case {
    std::string name;
    std::string prepare_sql;
    std::string err;
  };
  // A table that already exists is kept as it is, so each missing column surfaces at a later
  // stage: creating the index, inserting the run, inserting an entry. In the first case offset 64
  // is where run_id starts in the remaining script: 2 newlines, 8 spaces and 54 characters up to
  // and including "entries(".
  const Case cases[] = {
      // SQLite places a missing column in CREATE INDEX: the error is located.
      {"no_run_id.db", "CREATE TABLE entries (id INTEGER PRIMARY KEY, rel_path TEXT)",
       "Error: no such column: run_id in " + std::string(k_schema_after_entries) +
           " at offset 64\n"},
      // SQLite 3.40 gives no position for a column an INSERT names but the table lacks.
      {"no_depth.db",
       "CREATE TABLE runs (id INTEGER PRIMARY KEY, created_utc TEXT, root_path TEXT, "
       "include_hidden INTEGER)",
       "Error: table runs has no column named depth\n"},
      {"no_content.db",
       "CREATE TABLE entries (id INTEGER PRIMARY KEY, run_id INTEGER, rel_path TEXT, "
       "abs_path TEXT, kind TEXT, size_bytes INTEGER, line_count INTEGER, max_line_len INTEGER, "
       "total_chars INTEGER, is_binary INTEGER, truncated INTEGER, error TEXT)",
       "Error: table entries has no column named content\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db_path = f.db(c.name);
    // The temporary connection closes at the end of this statement, before the program opens the
    // same file.
    TestDb(db_path).exec(c.prepare_sql);
    const RunResult run =
        run_quorvel({"proj", "--format", "sqlite", "--db", db_path}, {.cwd = f.tree.root()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
  // What completed before the failure stays: the schema up to the failing statement, and
  // the run row where only an entry insert failed.
  EXPECT_THAT(TestDb(f.db("no_run_id.db")).rows("SELECT name FROM sqlite_master ORDER BY rowid"),
              ElementsAre("entries", "runs"));
  EXPECT_THAT(TestDb(f.db("no_depth.db")).rows("SELECT count(*) FROM runs"), ElementsAre("0"));
  EXPECT_THAT(TestDb(f.db("no_content.db")).rows("SELECT id, root_path FROM runs"),
              ElementsAre("1|proj"));
}

TEST(SqliteStoreE2E, StopsAtTheKthEntryKeepingTheRunAndTheRowsBeforeIt) {
  const Fixture f;
  const std::string db_path = f.db("k.db");
  // A complete first run is needed because the trigger can only be created on an existing entries
  // table. It also takes the entry ids 1 to 5, so the next run starts at 6.
  ASSERT_EQ(run_quorvel({"proj", "--format", "sqlite", "--db", db_path}, {.cwd = f.tree.root()})
                .exit_code,
            0);
  // The fourth entry row of the next run is refused.
  TestDb(db_path).exec(
      "CREATE TRIGGER refuse_fourth BEFORE INSERT ON entries "
      "WHEN NEW.run_id = 2 AND (SELECT count(*) FROM entries WHERE run_id = 2) = 3 "
      "BEGIN SELECT RAISE(ABORT, 'fourth entry refused'); END");
  // The trigger fires before the insert, so a count of 3 means that the fourth row, sub, is on its
  // way. ABORT undoes only the statement that raised it and leaves the earlier rows alone.
  const RunResult run =
      run_quorvel({"proj", "--format", "sqlite", "--db", db_path}, {.cwd = f.tree.root()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: fourth entry refused\n");
  const TestDb db(db_path);
  EXPECT_THAT(db.rows("SELECT id FROM runs ORDER BY id"), ElementsAre("1", "2"));
  // The run's first three entries in sorted order, the root's row first, and nothing after.
  EXPECT_THAT(db.rows("SELECT id, rel_path FROM entries WHERE run_id = 2 ORDER BY id"),
              ElementsAre("6|.", "7|a.txt", "8|b.bin"));
  EXPECT_THAT(db.rows("SELECT count(*) FROM entries WHERE run_id = 1"), ElementsAre("5"));
}

TEST(SqliteStoreE2E, WaitsForALockReleasedWithinTheBusyTimeout) {
  const Fixture f;
  const std::string db_path = f.db("busy.db");
  ASSERT_EQ(run_quorvel({"proj", "--format", "sqlite", "--db", db_path}, {.cwd = f.tree.root()})
                .exit_code,
            0);
  sqlite3* locker = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &locker), SQLITE_OK);
  // An exclusive transaction keeps other connections from reading as well as writing, so the
  // program cannot get past its first access to the file while this is held.
  ASSERT_EQ(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  // The lock is held from before the program starts until it has had the database open
  // for this long, so it has certainly met the lock; the time of the release is taken
  // just before the lock goes.
  constexpr auto k_held_after_open = std::chrono::milliseconds(700);
  // Set up before the program starts, so that its opening of the file cannot be missed.
  OpenWatch opens(db_path);
  // This flag and the release time are written by the releasing thread and read here only after
  // join(), which is what makes plain variables sufficient.
  bool program_came = false;
  std::chrono::steady_clock::time_point released;
  // No ASSERT may stand between here and the join: it would return from the test and destroy a
  // thread that is still joinable, which ends the whole process. If the program never comes, the
  // thread gives up after 60 seconds and still releases the lock.
  std::thread releaser([&] {
    program_came = opens.wait_for_open(std::chrono::seconds(60));
    if (program_came) std::this_thread::sleep_for(k_held_after_open);
    released = std::chrono::steady_clock::now();
    // EXPECT rather than ASSERT, so that the connection is closed even if the commit fails.
    EXPECT_EQ(sqlite3_exec(locker, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(locker);
  });
  const RunResult run =
      run_quorvel({"proj", "--format", "sqlite", "--db", db_path}, {.cwd = f.tree.root()});
  // Taken before the join. Taken after it, the time would always lie past the release and would
  // hide a program that finished too early.
  const auto finished = std::chrono::steady_clock::now();
  releaser.join();
  // Checked before the timing, which says nothing about waiting if the program never reached the
  // database.
  ASSERT_TRUE(program_came) << "the program never opened the database";
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, k_proj_summary);
  // What the program waited for: it ended only after the release, and it had been at
  // the database since well before it.
  const auto ms_after_release =
      std::chrono::duration<double, std::milli>(finished - released).count();
  EXPECT_GT(ms_after_release, 0.0) << "the program was done before the lock was released";
  // Goes into the test report as a measurement; only its sign is checked, since the delay depends
  // on the machine.
  RecordProperty("ms_after_release", std::to_string(ms_after_release));
  EXPECT_THAT(TestDb(db_path).rows("SELECT run_id, count(*) FROM entries GROUP BY run_id"),
              ElementsAre("1|5", "2|5"));
}

}  // namespace
}  // namespace quorvel::testing
