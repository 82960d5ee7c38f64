/*
 * Runs the SQLite export into database files in temporary directories and reads the rows back over
 * a separate connection, so what is checked is what reached the file. Scan results come from two
 * sources: a scan of a small real tree, or entries built by hand where a value or a flag could not
 * be had from a disk. Rows come back as text with the columns joined by "|" and NULL spelled out,
 * which lets a whole table be compared with a list of strings. Failures are compared as chains of
 * messages, outermost context first, so a missing or an extra layer of context fails a test as
 * surely as a wrong message. The summary text is checked at the end on hand-built results, without
 * a database.
 */
#include "store/sqlite_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "scan/scan.hpp"
#include "store/schema.hpp"
#include "store/timestamp.hpp"
#include "support/error_chain.hpp"
#include "support/files.hpp"
#include "support/scan_entries.hpp"
#include "support/temp_tree.hpp"
#include "support/test_db.hpp"

namespace quorvel::store {
namespace {

using quorvel::testing::read_file;
using quorvel::testing::TempTree;
using quorvel::testing::TestDb;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

scan::ScanResult scan_tree(const std::string& root) {
  auto result = testing::scan_one_thread(root);
  // The streamed message is evaluated only when the check fails, so error() is not called on a
  // good result.
  EXPECT_TRUE(result) << result.error().message();
  return std::move(*result);
}

// An entry of a result made by result_in_r(): its absolute path is "/r/" and its rel_path.
scan::Entry entry(std::string rel_path) {
  scan::Entry e;
  e.rel_path = std::move(rel_path);
  return e;
}

// `root` is just the text the summary prints; absolute paths hang under "/r" whatever it says. The
// default parts satisfy the export's check for paths and content. `natives` pairs a rel_path with
// the native name behind it, for names that are not valid UTF-8.
scan::ScanResult result_in_r(std::string root, std::vector<scan::Entry> entries,
                             scan::ScanParts parts = {},
                             const std::vector<testing::NativeFor>& natives = {}) {
  return testing::result_of(std::move(root), std::move(entries), parts, "/r", natives);
}

// Success gives an empty list, so one comparison covers both the outcome and the messages.
std::vector<std::string> chain_of(const util::Status& status) {
  if (status) return {};
  return testing::chain_of(status.error());
}

// Ordering by id shows the rows in the order they were inserted, which several tests rely on.
const char* const k_entry_columns =
    "SELECT id, run_id, rel_path, abs_path, kind, size_bytes, line_count, max_line_len, "
    "total_chars, is_binary, truncated, error, content FROM entries ORDER BY id";

TEST(ExportSqliteTest, FillsANewFileWithTheRunAndOneRowPerEntry) {
  const TempTree tree{{"src/a.txt", "x\nyz\n"}, {"b.bin", std::string("\0\1", 2)}};
  const scan::ScanResult result = scan_tree(tree.root());
  // Four, because the root "." and the directory "src" are entries too. It has to stop the test
  // here, since entries 0 and 2 are indexed below.
  ASSERT_EQ(result.entries().size(), 4u);
  // The database lands inside the scanned tree, but only after the scan, so it is not one of the
  // entries.
  const std::string db_path = tree.path("out.db");

  const platform::UtcTime before = platform::utc_now();
  ASSERT_TRUE(export_sqlite(db_path, "the/root", false, std::nullopt, result));
  const platform::UtcTime after = platform::utc_now();

  const TestDb db(db_path);
  const auto runs = db.rows("SELECT id, root_path, include_hidden, depth, created_utc FROM runs");
  ASSERT_EQ(runs.size(), 1u);
  // The timestamp is selected last so that cutting at the last "|" leaves the predictable columns.
  // A depth that was not given reads back as NULL.
  EXPECT_EQ(runs[0].substr(0, runs[0].rfind('|')), "1|the/root|0|NULL");
  const std::string created = runs[0].substr(runs[0].rfind('|') + 1);
  // The fraction is either absent or has exactly 3, 6 or 9 digits.
  EXPECT_THAT(created, ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{"
                                               "2}(\\.[0-9]{3}|\\.[0-9]{6}|\\.[0-9]{9})?\\+00:00"))
      << created;
  // Timestamps of equal format order as text; the run was stamped within the call.
  EXPECT_LE(format_timestamp(before.seconds, 0), created);
  // The bounds are whole seconds: a call running from 12:00:00.7 to 12:00:01.2 must give a stamp
  // between 12:00:00 and 12:00:02. Comparing as text works even when one side has no fraction,
  // because "+" sorts before ".".
  EXPECT_LE(created, format_timestamp(after.seconds + 1, 0));

  const std::string root = result.abs_path(result.entries()[0]);
  // Directory sizes depend on the filesystem, so they are taken from the scan. "x\nyz\n" is 5
  // bytes, 3 lines (the empty one after the last newline counts), a longest line of 2 and 3
  // characters without the newlines. The binary file keeps its size, but its text counts are 0 and
  // its content NULL.
  EXPECT_THAT(
      db.rows(k_entry_columns),
      ElementsAre("1|1|.|" + root + "|dir|" + std::to_string(result.entries()[0].size_bytes) +
                      "|0|0|0|0|0|NULL|NULL",
                  "2|1|b.bin|" + root + "/b.bin|file|2|0|0|0|1|0|NULL|NULL",
                  "3|1|src|" + root + "/src|dir|" + std::to_string(result.entries()[2].size_bytes) +
                      "|0|0|0|0|0|NULL|NULL",
                  "4|1|src/a.txt|" + root + "/src/a.txt|file|5|3|2|3|0|0|NULL|x\nyz\n"));
  // The rows above are compared as text, which cannot tell the integer 5 from the string "5";
  // typeof shows how each value is stored.
  EXPECT_THAT(db.rows("SELECT typeof(size_bytes), typeof(is_binary), typeof(content) FROM entries "
                      "WHERE id = 4"),
              ElementsAre("integer|integer|text"));
}

TEST(ExportSqliteTest, AppendsEachLaterExportAsTheNextRunAndLeavesEarlierRowsAlone) {
  const TempTree tree{{"a.txt", "one\n"}};
  // The database lives in a tree of its own, because the other one is scanned again and would then
  // list the database as an entry.
  const TempTree place;
  const std::string db_path = place.path("history.db");
  ASSERT_TRUE(export_sqlite(db_path, ".", false, std::nullopt, scan_tree(tree.root())));
  const TestDb db(db_path);
  const auto first_run = db.rows("SELECT * FROM runs");
  const auto first_entries = db.rows("SELECT * FROM entries");

  tree.file("a.txt", "one\ntwo\n").file("b.txt", "b");
  ASSERT_TRUE(export_sqlite(db_path, "elsewhere", true, 0, scan_tree(tree.root())));

  EXPECT_EQ(db.rows("SELECT * FROM runs WHERE id = 1"), first_run);
  EXPECT_EQ(db.rows("SELECT * FROM entries WHERE run_id = 1"), first_entries);
  // A depth of 0 must stay the integer 0 and not turn into NULL: the insert tests whether the
  // optional holds a value, not whether that value is zero.
  EXPECT_THAT(db.rows("SELECT id, root_path, include_hidden, depth, typeof(depth) FROM runs "
                      "WHERE id = 2"),
              ElementsAre("2|elsewhere|1|0|integer"));
  // line_count is one more than the number of newlines: "one\n" gives 2, "one\ntwo\n" gives 3 and
  // "b" gives 1.
  EXPECT_THAT(db.rows("SELECT run_id, rel_path, line_count FROM entries ORDER BY run_id, rel_path"),
              ElementsAre("1|.|0", "1|a.txt|2", "2|.|0", "2|a.txt|3", "2|b.txt|1"));
}

TEST(ExportSqliteTest, WritesEachEntryValueByTheStoresOwnRules) {
  scan::Entry dir = entry(".");
  dir.is_dir = true;
  dir.size_bytes = 4096;
  dir.content = "never stored";  // only text files have their content stored
  scan::Entry binary = entry("a.bin");
  binary.is_file = true;
  binary.is_binary = true;
  binary.size_bytes = 3;
  binary.content = "never stored either";
  scan::Entry text = entry("b.txt");
  text.is_file = true;
  text.size_bytes = 4;
  text.line_count = 2;
  text.max_line_len = 1;
  text.total_chars = 3;
  text.truncated = true;
  text.content = "x\ny";
  scan::Entry unreadable = entry("c.txt");
  unreadable.is_file = true;
  unreadable.error = "Permission denied (os error 13)";
  scan::Entry huge = entry("d");
  huge.is_file = true;
  // Values of 2^63 and above read back as the signed integer with the same bits: the largest
  // unsigned value becomes -1, and 2^63 becomes -9223372036854775808. The depth passed below goes
  // through the same conversion.
  huge.size_bytes = std::numeric_limits<std::uint64_t>::max();
  huge.line_count = std::uint64_t{1} << 63;
  scan::Entry link = entry("e");
  link.is_symlink = true;
  // With none of the kind flags set, the entry is stored as "other".
  scan::Entry fifo = entry("f");
  // The native name is "g\xFF", which is not valid UTF-8. The absolute path is built from it and
  // converted to text on the way in, so the row shows U+FFFD there as well.
  scan::Entry odd_name = entry("g\xEF\xBF\xBD");
  const scan::ScanResult result =
      result_in_r("r", {dir, binary, text, unreadable, huge, link, fifo, odd_name}, {},
                  {{"g\xEF\xBF\xBD", "g\xFF"}});

  const TempTree tree;
  const std::string db_path = tree.path("values.db");
  ASSERT_TRUE(
      export_sqlite(db_path, "r", false, std::numeric_limits<std::uint64_t>::max(), result));

  const TestDb db(db_path);
  EXPECT_THAT(db.rows("SELECT depth FROM runs"), ElementsAre("-1"));
  EXPECT_THAT(
      db.rows(k_entry_columns),
      ElementsAre(
          "1|1|.|/r|dir|4096|0|0|0|0|0|NULL|NULL", "2|1|a.bin|/r/a.bin|file|3|0|0|0|1|0|NULL|NULL",
          "3|1|b.txt|/r/b.txt|file|4|2|1|3|0|1|NULL|x\ny",
          "4|1|c.txt|/r/c.txt|file|0|0|0|0|0|0|Permission denied (os error 13)|NULL",
          "5|1|d|/r/d|file|-1|-9223372036854775808|0|0|0|0|NULL|NULL",
          "6|1|e|/r/e|symlink|0|0|0|0|0|0|NULL|NULL", "7|1|f|/r/f|other|0|0|0|0|0|0|NULL|NULL",
          "8|1|g\xEF\xBF\xBD|/r/g\xEF\xBF\xBD|other|0|0|0|0|0|0|NULL|NULL"));
}

// The rows go in in the entries' sorted order, which puts a name beginning with a byte
// below the dot before the root's own row.
TEST(ExportSqliteTest, WritesTheRowsInTheEntriesSortedOrder) {
  // The order is by bytes, not a walk of the tree: "-" (0x2D) sorts before "/" (0x2F), so "a-b"
  // comes between "a" and its own child "a/b".
  const TempTree tree{{"!x", ""}, {"a/b", ""}, {"a-b", ""}};
  const TempTree place;
  const std::string db_path = place.path("order.db");
  ASSERT_TRUE(export_sqlite(db_path, ".", false, std::nullopt, scan_tree(tree.root())));
  const TestDb db(db_path);
  EXPECT_THAT(db.rows("SELECT id, rel_path FROM entries ORDER BY id"),
              ElementsAre("1|!x", "2|.", "3|a", "4|a-b", "5|a/b"));
}

// REPLACE deletes the old row and inserts a new one, and the new id is chosen while the old row
// still exists. The first "dup" takes id 2 and the second id 3, so 2 stays unused and "z" gets 4.
TEST(ExportSqliteTest, KeepsOnlyTheLaterOfTwoEntriesWithOneRelPathUnderANewId) {
  scan::Entry first = entry("dup");
  first.size_bytes = 1;
  scan::Entry second = entry("dup");
  second.size_bytes = 2;
  const scan::ScanResult result = result_in_r("", {entry("a"), first, second, entry("z")});
  const TempTree tree;
  ASSERT_TRUE(export_sqlite(tree.path("dup.db"), ".", false, std::nullopt, result));
  const TestDb db(tree.path("dup.db"));
  EXPECT_THAT(db.rows("SELECT id, rel_path, size_bytes FROM entries ORDER BY id"),
              ElementsAre("1|a|0", "3|dup|2", "4|z|0"));
}

TEST(ExportSqliteTest, WritesTheRunAloneForAnEmptyScan) {
  const TempTree tree;
  // A default-constructed result passes the check on its parts, which is why later tests use it to
  // reach the database steps with no entries to write.
  ASSERT_TRUE(export_sqlite(tree.path("empty.db"), ".", false, std::nullopt, scan::ScanResult{}));
  const TestDb db(tree.path("empty.db"));
  EXPECT_THAT(db.rows("SELECT id FROM runs"), ElementsAre("1"));
  EXPECT_THAT(db.rows("SELECT * FROM entries"), IsEmpty());
}

TEST(ExportSqliteTest, RefusesAResultWithoutAbsolutePathsOrContentAndOpensNoDatabase) {
  struct Case {
    const char* what;
    scan::ScanParts parts;
    const char* refusal;
  };
  // The first case lacks both parts and expects the message about paths, which fixes the order of
  // the checks: paths before content.
  const Case cases[] = {
      {"scanned for a report that draws the tree",
       {.abs_paths = false, .content = false, .tree_index = true},
       "the scan result holds no absolute paths"},
      {"scanned with content but no absolute paths",
       {.abs_paths = false, .content = true, .tree_index = false},
       "the scan result holds no absolute paths"},
      {"scanned with absolute paths but no content",
       {.abs_paths = true, .content = false, .tree_index = false},
       "the scan result holds no file content"},
  };
  const TempTree tree;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scan::Entry file = entry("a.txt");
    file.is_file = true;
    const scan::ScanResult result = result_in_r("r", {entry("."), file}, c.parts);
    // A chain of one message: the refusal is returned as it is, without the "failed to open"
    // context that wraps database errors.
    EXPECT_EQ(chain_of(export_sqlite(tree.path("refused.db"), "r", false, std::nullopt, result)),
              std::vector<std::string>{c.refusal});
    // An export that got as far as running the schema would have left refused.db here.
    EXPECT_THAT(testing::names_in(tree.root()), IsEmpty());
  }
}

TEST(ExportSqliteTest, ExportsIntoAPrivateMemoryDatabase) {
  const TempTree tree{{"a.txt", "a"}};
  // The database disappears with its connection, so the status is all there is to check.
  const util::Status status =
      export_sqlite(":memory:", ".", false, std::nullopt, scan_tree(tree.root()));
  EXPECT_THAT(chain_of(status), IsEmpty());
}

TEST(ExportSqliteTest, ReportsOpenFailuresUnderTheDatabasePath) {
  const TempTree tree;
  tree.dir("folder");
  struct Case {
    std::string path;
    std::vector<std::string> chain;
  };
  const std::string folder = tree.path("folder");
  const std::string missing = tree.path("no/such/dir/x.db");
  // The byte 0xFF cannot occur in UTF-8, so this path has no exact form to give SQLite. The error
  // shows it with U+FFFD in place of that byte.
  const std::string bad_utf8 = tree.path("bad\xFF.db");
  const std::string shown = tree.path("bad\xEF\xBF\xBD.db");
  // The explicit length of 5 keeps the NUL and what follows it; built from the literal alone, the
  // string would end after "x".
  const std::string with_nul = tree.path(std::string("x\0.db", 5));
  // SQLite's cannot-open failures show the path twice, once added by Database::open and once by
  // the outer context. The next two paths are refused before SQLite is called. The bad mode fails
  // with a different code, so its message comes without a path.
  const Case cases[] = {
      {folder, {"failed to open sqlite db " + folder, "unable to open database file: " + folder}},
      {missing,
       {"failed to open sqlite db " + missing, "unable to open database file: " + missing}},
      {bad_utf8, {"failed to open sqlite db " + shown, "Invalid path: " + shown}},
      {with_nul, {"failed to open sqlite db " + with_nul, "Invalid path: " + with_nul}},
      {"file:x.db?mode=bogus",
       {"failed to open sqlite db file:x.db?mode=bogus", "no such access mode: bogus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(chain_of(export_sqlite(c.path, ".", false, std::nullopt, scan::ScanResult{})),
              c.chain);
  }
  // Nothing was made where the export was refused.
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(folder, ec)) << ec.message();
  EXPECT_FALSE(std::filesystem::exists(bad_utf8, ec));
  // "x" is the file SQLite would have opened had the name been cut at the NUL.
  EXPECT_FALSE(std::filesystem::exists(tree.path("x"), ec));
}

TEST(ExportSqliteTest, PassesSchemaAndInsertFailuresOnWithoutContext) {
  const TempTree tree;
  const std::string not_db = tree.path("notes.txt");
  const std::string notes(3000, 'n');
  tree.file("notes.txt", notes);
  // SQLite does not read the file's header until a statement needs it, so the open succeeds and
  // the schema script is what fails. That is why no "failed to open" context appears.
  EXPECT_EQ(chain_of(export_sqlite(not_db, ".", false, std::nullopt, scan::ScanResult{})),
            std::vector<std::string>{"file is not a database"});
  EXPECT_EQ(read_file(not_db), notes);

  // The tables exist already, so the schema writes nothing; the run insert cannot.
  const std::string db_path = tree.path("ro.db");
  ASSERT_TRUE(export_sqlite(db_path, ".", false, std::nullopt, scan::ScanResult{}));
  EXPECT_EQ(chain_of(export_sqlite("file:" + db_path + "?mode=ro", ".", false, std::nullopt,
                                   scan::ScanResult{})),
            std::vector<std::string>{"attempt to write a readonly database"});
}

TEST(ExportSqliteTest, LocatesSchemaErrorsInTheRestOfTheScript) {
  const TempTree tree;
  const std::string db_path = tree.path("old.db");
  // The schema's IF NOT EXISTS leaves this table as it is, without a run_id column, so the trouble
  // surfaces only when an index names that column.
  TestDb(db_path).exec("CREATE TABLE entries (id INTEGER PRIMARY KEY, rel_path TEXT)");
  // The statement that fails is the first index; SQLite was handed the script from the end
  // of the entries table on, and points at the column it cannot find.
  const std::string_view rest = SCHEMA_SQL.substr(SCHEMA_SQL.find("\n\n        CREATE INDEX"));
  // The offset counts from the start of the text handed over, and adding 1 steps past the
  // parenthesis onto the column name. The message quotes that whole rest, the second index
  // statement included.
  const std::size_t offset = rest.find("(run_id)") + 1;
  EXPECT_EQ(chain_of(export_sqlite(db_path, ".", false, std::nullopt, scan::ScanResult{})),
            std::vector<std::string>{"no such column: run_id in " + std::string(rest) +
                                     " at offset " + std::to_string(offset)});
  const TestDb db(db_path);
  // "runs" was created before the failure and stays, because the script does not run inside a
  // transaction.
  EXPECT_THAT(db.rows("SELECT name FROM sqlite_master ORDER BY rowid"),
              ElementsAre("entries", "runs"));
}

// A failure at the k-th entry leaves the run and exactly the k - 1 rows before it, the
// root's among them, in the entries' order; whatever k is, nothing after it is written.
TEST(ExportSqliteTest, StopsAtTheFailingEntryAndKeepsExactlyTheRowsBeforeIt) {
  const TempTree tree{{"a", ""}, {"b/c", ""}, {"d", ""}};
  // Scanned once, before the loop puts its databases into the same tree.
  const scan::ScanResult result = scan_tree(tree.root());
  std::vector<std::string> sorted;
  for (const scan::Entry& e : result.entries()) sorted.push_back(e.rel_path);
  ASSERT_THAT(sorted, ElementsAre(".", "a", "b", "b/c", "d"));
  for (std::size_t k = 1; k <= sorted.size(); ++k) {
    SCOPED_TRACE("refused at entry " + std::to_string(k));
    const std::string db_path = tree.path("k" + std::to_string(k) + ".db");
    // An empty export creates the tables that the trigger needs. It also takes run id 1, so the
    // export that fails below is run 2.
    ASSERT_TRUE(export_sqlite(db_path, ".", false, std::nullopt, scan::ScanResult{}));
    // The trigger counts the rows the run already has. For k = 3 the condition first holds with
    // two rows in place, so the third insert is the one aborted.
    TestDb(db_path).exec(
        "CREATE TRIGGER refuse_kth BEFORE INSERT ON entries "
        "WHEN (SELECT count(*) FROM entries WHERE run_id = NEW.run_id) = " +
        std::to_string(k - 1) + " BEGIN SELECT RAISE(ABORT, 'entry refused'); END");
    EXPECT_EQ(chain_of(export_sqlite(db_path, ".", false, std::nullopt, result)),
              std::vector<std::string>{"entry refused"});
    const TestDb db(db_path);
    EXPECT_THAT(db.rows("SELECT id FROM runs"), ElementsAre("1", "2"));
    std::vector<std::string> kept;
    // Entry ids start at 1, since the first run wrote no entries. For k = 1 the loop does not run
    // and nothing is expected.
    for (std::size_t i = 0; i + 1 < k; ++i)
      kept.push_back(std::to_string(i + 1) + "|2|" + sorted[i]);
    EXPECT_EQ(db.rows("SELECT id, run_id, rel_path FROM entries ORDER BY id"), kept);
  }
}

TEST(ExportSqliteTest, TellsTheRowsWrittenEachTimeOneIsCommitted) {
  const TempTree tree{{"a", ""}, {"b/c", ""}};
  const std::string db_path = tree.path("told.db");
  std::vector<std::string> told;
  ASSERT_TRUE(export_sqlite(db_path, ".", false, std::nullopt, scan_tree(tree.root()),
                            [&](std::uint64_t written) {
                              // A second connection sees only committed rows, so a count equal to
                              // the number told proves that the commit comes before the call.
                              const TestDb reader(db_path);
                              told.push_back(std::to_string(written) + ":" +
                                             reader.rows("SELECT count(*) FROM entries")[0]);
                            }));
  EXPECT_THAT(told, ElementsAre("1:1", "2:2", "3:3", "4:4"));
}

TEST(SqliteSummaryTest, CountsEntriesDirectoriesFilesAndBinaryFiles) {
  scan::Entry dir = entry("d");
  dir.is_dir = true;
  scan::Entry file = entry("f");
  file.is_file = true;
  scan::Entry binary = entry("b");
  binary.is_file = true;
  binary.is_binary = true;
  scan::Entry link = entry("l");
  link.is_symlink = true;
  // Links and other entries count towards the total alone: 8 is 3 directories, 3 files and 2 more.
  // The binary file counts both as a file and as a binary file.
  const scan::ScanResult result =
      result_in_r("src", {dir, dir, dir, file, file, binary, link, entry("o")});
  EXPECT_EQ(sqlite_summary(result),
            "quorvel summary\nroot: src\nentries: 8 (dirs=3, files=3, binary_files=1)\n");
  const scan::ScanResult empty = result_in_r(".", {});
  EXPECT_EQ(sqlite_summary(empty),
            "quorvel summary\nroot: .\nentries: 0 (dirs=0, files=0, binary_files=0)\n");
}

}  // namespace
}  // namespace quorvel::store
