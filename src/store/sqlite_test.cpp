/*
 * Checks the Database and Statement wrappers over SQLite, mostly on private in-memory databases. A
 * statement is prepared, its parameters are bound by position, and it is stepped and then reset
 * before it is used again. Each of these calls can fail on its own, so the tests look at the
 * result of each and compare the full error chain. The lengths of the SQL texts are pinned here
 * too.
 */
#include "store/sqlite.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <string>

#include "store/schema.hpp"
#include "support/error_chain.hpp"
#include "support/temp_tree.hpp"

namespace quorvel::store {
namespace {

using quorvel::testing::TempTree;

Database open_memory() {
  auto db = Database::open(":memory:", 5000);
  EXPECT_TRUE(db) << db.error().message();
  return std::move(*db);
}

// Steps once, which is enough for a statement that yields no rows. It returns void because the
// ASSERT macros need that; their failure leaves this function but not the test that called it.
void execute(const Database& db, std::string_view sql) {
  auto statement = Statement::prepare(db, sql);
  ASSERT_TRUE(statement) << statement.error().message();
  auto stepped = statement->step();
  ASSERT_TRUE(stepped) << stepped.error().message();
}

// The one column of the one row `sql` yields, as SQLite's text of it ("NULL" for NULL).
std::string query_text(const Database& db, const char* sql) {
  // Goes through the C API directly, so what Statement wrote is not checked by means of Statement
  // itself.
  sqlite3_stmt* raw = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db.get(), sql, -1, &raw, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db.get());
  std::string text = "no row";
  if (sqlite3_step(raw) == SQLITE_ROW) {
    const unsigned char* value = sqlite3_column_text(raw, 0);
    text = value == nullptr ? "NULL" : reinterpret_cast<const char*>(value);
  }
  sqlite3_finalize(raw);
  return text;
}

// A change of even one space in these texts fails here. Schema errors quote the script and count
// offsets in it.
TEST(SqlTextsTest, HaveTheirExactLengths) {
  EXPECT_EQ(SCHEMA_SQL.size(), 1040u);
  EXPECT_EQ(INSERT_RUN_SQL.size(), 83u);
  EXPECT_EQ(INSERT_ENTRY_SQL.size(), 269u);
}

TEST(DatabaseOpenTest, NamesThePathWhenSqliteCannotOpenIt) {
  const TempTree tree;
  tree.dir("folder");
  for (const std::string& path : {tree.path("folder"), tree.path("missing/x.db")}) {
    SCOPED_TRACE(path);
    auto db = Database::open(path, 5000);
    ASSERT_FALSE(db);
    EXPECT_EQ(testing::chain_of(db.error()),
              std::vector<std::string>{"unable to open database file: " + path});
  }
}

// Unlike a file that cannot be opened, these failures already name their cause, so the path is not
// added to the message.
TEST(DatabaseOpenTest, PassesOtherOpenFailuresOnAsSqlitesMessage) {
  struct Case {
    std::string uri;
    std::string message;
  };
  const Case cases[] = {{"file:x.db?mode=bogus", "no such access mode: bogus"},
                        {"file:x.db?vfs=none-such", "no such vfs: none-such"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    auto db = Database::open(c.uri, 5000);
    ASSERT_FALSE(db);
    EXPECT_EQ(testing::chain_of(db.error()), std::vector<std::string>{c.message});
  }
}

TEST(StatementPrepareTest, LocatesErrorsSqliteCanPlaceAndPassesTheRestOnAlone) {
  const Database db = open_memory();
  execute(db, "CREATE TABLE t(x INTEGER NOT NULL)");
  struct Case {
    std::string_view sql;
    std::string message;
  };
  // Offsets count from zero within the text handed over: y in the first case follows the 7
  // characters of "SELECT ".
  const Case cases[] = {
      {"SELECT y FROM t", "no such column: y in SELECT y FROM t at offset 7"},
      {"SELEC 1", "near \"SELEC\": syntax error in SELEC 1 at offset 0"},
      // SQLite gives no position for these.
      {"INSERT INTO t(y) VALUES (1)", "table t has no column named y"},
      {"INSERT INTO u(x) VALUES (1)", "no such table: u"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    auto statement = Statement::prepare(db, c.sql);
    ASSERT_FALSE(statement);
    EXPECT_EQ(testing::chain_of(statement.error()), std::vector<std::string>{c.message});
  }
}

TEST(StatementPrepareTest, HandsBackTheTextAfterTheStatementAndNothingForBlankText) {
  const Database db = open_memory();
  std::string_view tail;
  auto first = Statement::prepare(db, "SELECT 1;\n  SELECT 2;\n  ", &tail);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_FALSE(first->empty());
  EXPECT_EQ(tail, "\n  SELECT 2;\n  ");
  // The same view is input and output, so a script can be walked statement by statement with one
  // variable.
  auto second = Statement::prepare(db, tail, &tail);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(tail, "\n  ");
  // Text with only whitespace left is a success with an empty statement, which is how the end of a
  // script shows.
  auto blank = Statement::prepare(db, tail, &tail);
  ASSERT_TRUE(blank) << blank.error().message();
  EXPECT_TRUE(blank->empty());
  EXPECT_EQ(tail, "");
  auto nothing = Statement::prepare(db, std::string_view{}, &tail);
  ASSERT_TRUE(nothing) << nothing.error().message();
  EXPECT_TRUE(nothing->empty());
}

TEST(StatementTest, BindsByPositionAndReportsStepFailuresAsSqlitesMessage) {
  const Database db = open_memory();
  execute(db, "CREATE TABLE t(n INTEGER NOT NULL, s TEXT, z TEXT)");
  auto insert = Statement::prepare(db, "INSERT INTO t VALUES (?, ?, ?)");
  ASSERT_TRUE(insert) << insert.error().message();
  ASSERT_TRUE(insert->bind_int64(1, std::numeric_limits<std::int64_t>::min()));
  // The text's bytes are copied at binding: the source may change right after.
  std::string text("a\0b", 3);
  ASSERT_TRUE(insert->bind_text(2, text));
  text = "zzz";
  ASSERT_TRUE(insert->bind_null(3));
  auto stepped = insert->step();
  ASSERT_TRUE(stepped) << stepped.error().message();
  EXPECT_FALSE(*stepped);
  ASSERT_TRUE(insert->reset());
  EXPECT_EQ(db.last_insert_rowid(), 1);
  // hex makes the NUL inside the text visible: 610062 is a, NUL, b, so all three bytes were
  // stored.
  EXPECT_EQ(query_text(db, "SELECT n || '|' || hex(s) || '|' || typeof(z) FROM t"),
            "-9223372036854775808|610062|null");

  // Positions start at 1 and the statement has three parameters, so 4 is the first one past the
  // end.
  const util::Status out_of_range = insert->bind_int64(4, 0);
  ASSERT_FALSE(out_of_range);
  EXPECT_EQ(testing::chain_of(out_of_range.error()),
            std::vector<std::string>{"column index out of range"});

  // Only the first parameter is bound again, as SQLite keeps the others across a reset. The null
  // is accepted at binding and refused by the constraint at the step.
  ASSERT_TRUE(insert->bind_null(1));
  auto refused = insert->step();
  ASSERT_FALSE(refused);
  EXPECT_EQ(testing::chain_of(refused.error()),
            std::vector<std::string>{"NOT NULL constraint failed: t.n"});
}

TEST(StatementTest, RefusesTextsOfTheLimitOrLongerBeforeReadingThem) {
  const Database db = open_memory();
  execute(db, "CREATE TABLE t(s TEXT)");
  auto insert = Statement::prepare(db, "INSERT INTO t VALUES (?)");
  ASSERT_TRUE(insert) << insert.error().message();
  // The sizes are claims only: a refusal must come before a single byte is read.
  const char few_bytes[] = "abc";
  // The limit itself is refused, so the longest text allowed is one byte shorter. The largest
  // size_t checks that no conversion makes a huge size look small.
  for (const std::size_t size :
       {k_max_text_bytes, k_max_text_bytes + 1, std::numeric_limits<std::size_t>::max()}) {
    SCOPED_TRACE(size);
    const util::Status bound = insert->bind_text(1, few_bytes, size);
    ASSERT_FALSE(bound);
    EXPECT_EQ(testing::chain_of(bound.error()),
              std::vector<std::string>{"Error code 18: String or BLOB exceeds size limit"});
  }
  // Nothing was bound by the refusals.
  ASSERT_TRUE(insert->step());
  // SQLite treats a parameter that was never bound as NULL.
  EXPECT_EQ(query_text(db, "SELECT typeof(s) FROM t"), "null");
}

}  // namespace
}  // namespace quorvel::store
