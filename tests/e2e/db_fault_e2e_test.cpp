// Database files that refuse the export: read-only, locked by another process past the
// busy timeout, not a database, damaged, named by a path that is not UTF-8, or on a
// disk that fills up halfway.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/files.hpp"
#include "support/run_quorvel.hpp"
#include "support/target.hpp"
#include "support/temp_tree.hpp"
#include "support/test_db.hpp"
#include "support/unprivileged.hpp"

// Drives the program as a child process against database files that must make its export fail,
// then checks the exit status, both output streams and what is left on disk. A fixture builds a
// small tree with an empty directory beside it for databases, so the files under test never count
// among the exported entries. Several tests first make a good export, copy its bytes, bring the
// fault about and export again, and that order gives them something to compare with. The lock test
// also runs an sqlite3 shell, which has to report itself ready before the second export starts.
extern char** environ;

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The exported directory counts as an entry itself: proj, a.txt and b.txt make 3, of which 1 is a
// directory and 2 are files.
constexpr const char* k_summary =
    "quorvel summary\nroot: proj\nentries: 3 (dirs=1, files=2, binary_files=0)\n";

struct Fixture {
  TempTree tree;
  Fixture() { tree.file("proj/a.txt", "alpha\n").file("proj/b.txt", "beta\n").dir("dbs"); }
  std::string db(const std::string& name) const { return tree.path("dbs/" + name); }
  // The caller's options are kept except for the working directory, which is always the tree's
  // root. That is what makes "proj" resolve, and lets a test pass a relative path such as
  // dbs/new.db and expect exactly that text in the error.
  RunResult export_to(const std::string& db_path, const RunOptions& options = {}) const {
    RunOptions o = options;
    o.cwd = tree.root();
    return run_quorvel({"proj", "--format", "sqlite", "--db", db_path}, o);
  }
};

TEST(DbFaultE2E, ReadOnlyDatabaseFileIsRefusedAndLeftAsItWas) {
  const Fixture f;
  // Root is not held back by permission bits, so the refused export has to run as an ordinary
  // user.
  const UnprivilegedUser user(f.tree.root());
  if (!user.available()) GTEST_SKIP() << user.reason();
  ASSERT_EQ(f.export_to(f.db("runs.db")).exit_code, 0);
  f.tree.chmod("dbs/runs.db", 0444);
  const std::string before = read_file(f.db("runs.db"));
  const RunResult run = f.export_to(f.db("runs.db"), user.options());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: attempt to write a readonly database\n");
  // Comparing inside EXPECT_TRUE keeps a mismatch from dumping two binary files into the test log.
  EXPECT_TRUE(read_file(f.db("runs.db")) == before);
  // Also proves that no journal was left beside the database.
  EXPECT_THAT(names_in(f.tree.path("dbs")), ElementsAre("runs.db"));
}

TEST(DbFaultE2E, DatabaseInAReadOnlyDirectoryCannotKeepAJournalOrBeCreated) {
  const Fixture f;
  const UnprivilegedUser user(f.tree.root());
  if (!user.available()) GTEST_SKIP() << user.reason();
  ASSERT_EQ(f.export_to(f.db("runs.db")).exit_code, 0);
  // The file itself is opened to everyone, so only the directory's missing write permission can
  // cause the failures below.
  f.tree.chmod("dbs/runs.db", 0666).chmod("dbs", 0555);
  const std::string before = read_file(f.db("runs.db"));

  // Writable file, but no room for the journal beside it.
  const RunResult existing = f.export_to(f.db("runs.db"), user.options());
  EXPECT_EQ(existing.exit_code, 1);
  EXPECT_EQ(existing.out, "");
  EXPECT_EQ(existing.err, "Error: attempt to write a readonly database\n");
  EXPECT_TRUE(read_file(f.db("runs.db")) == before);

  const RunResult fresh = f.export_to("dbs/new.db", user.options());
  EXPECT_EQ(fresh.exit_code, 1);
  EXPECT_EQ(fresh.out, "");
  EXPECT_EQ(fresh.err,
            "Error: failed to open sqlite db dbs/new.db\n\nCaused by:\n"
            "    unable to open database file: dbs/new.db\n");
  EXPECT_THAT(names_in(f.tree.path("dbs")), ElementsAre("runs.db"));
}

// An sqlite3 shell that runs `statements` and then holds its transaction open until
// it is dropped, when its input ends and it rolls back.
class LockHolder {
 public:
  LockHolder(const std::string& db_path, const std::string& statements) {
    int in[2];
    int out[2];
    // Close-on-exec matters for the end of input: if any child, this shell or one started
    // meanwhile by another thread, inherited the write end, closing ours would not end the shell's
    // input and release() would wait forever. The two ends the shell needs survive as its
    // descriptors 0 and 1, because dup2 clears the flag on the copy.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> words = {"sqlite3", "-batch", db_path};
    std::vector<char*> argv = spawn_words(words);
    const bool spawned =
        ::posix_spawnp(&pid_, "sqlite3", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // Stored before the spawn is checked, so that release() closes it on the failure path too.
    input_ = in[1];
    if (!spawned) {
      // After a failed spawn the value of pid_ is unspecified, and release() would wait for
      // whatever it held.
      pid_ = 0;
      ::close(out[0]);
      return;
    }
    // The shell works through its input in order, so the marker is printed only once it has got
    // past the statements.
    const std::string script = statements + "\nSELECT 'held';\n";
    if (::write(input_, script.data(), script.size()) != static_cast<ssize_t>(script.size()))
      return;
    std::string said;
    char c = 0;
    // The shell keeps its output open while it waits for more input, so reading up to end of file
    // would block; reading byte by byte stops right at the marker. A shell that exits early ends
    // the loop as well, with held_ left false.
    while (said.find("held\n") == std::string::npos && ::read(out[0], &c, 1) == 1)
      said.push_back(c);
    held_ = said.find("held\n") != std::string::npos;
    ::close(out[0]);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  ~LockHolder() { release(); }

  [[nodiscard]] bool held() const { return held_; }
  // The input must be closed before the wait, since its end is what makes the shell exit.
  // Resetting both members makes a second call harmless, as when the destructor follows an
  // explicit release.
  void release() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  int input_ = -1;
  bool held_ = false;
};

TEST(DbFaultE2E, LockHeldByAnotherProcessPastTheBusyTimeoutFailsAndChangesNothing) {
  struct Case {
    const char* what;
    const char* statements;
  };
  // An exclusive lock stops the schema step; a pending write stops the run row.
  const Case cases[] = {
      {"exclusive", "BEGIN EXCLUSIVE;"},
      {"reserved",
       "BEGIN IMMEDIATE; INSERT INTO runs(created_utc, root_path, include_hidden) "
       "VALUES ('then', 'other', 0);"},
  };
  // Each case waits out the whole timeout, so the cases wait side by side.
  using Clock = std::chrono::steady_clock;
  // Member order matters: db_path is built from f, and run is destroyed first. The destructor of a
  // future from std::async waits for its thread, so the lock and the tree outlive an export still
  // under way when an assertion leaves the test early.
  struct Attempt {
    Fixture f;
    std::string db_path = f.db("busy.db");
    std::string before;
    std::optional<LockHolder> holder;
    std::future<std::pair<RunResult, Clock::duration>> run;
  };
  // Held by pointer because the threads keep references to the attempts, which would dangle if the
  // vector moved them as it grew.
  std::vector<std::unique_ptr<Attempt>> attempts;
  for (const Case& c : cases) {
    auto& a = *attempts.emplace_back(std::make_unique<Attempt>());
    ASSERT_EQ(a.f.export_to(a.db_path).exit_code, 0);
    a.before = read_file(a.db_path);
    a.holder.emplace(a.db_path, c.statements);
    ASSERT_TRUE(a.holder->held()) << c.what << ": the sqlite3 shell did not take the lock";
    // Without the explicit launch policy the call might be deferred until get(), and the waits
    // would add up one after another.
    a.run = std::async(std::launch::async, [&a] {
      const auto start = Clock::now();
      RunResult run = a.f.export_to(a.db_path, {.prefix = guarded()});
      return std::pair{std::move(run), Clock::now() - start};
    });
  }
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    Attempt& a = *attempts[i];
    const auto [run, waited] = a.run.get();
    // Released only after the export has ended, so the lock covers its whole wait, and before the
    // checks below, because an exclusive lock would keep TestDb from reading.
    a.holder->release();
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: database is locked\n");
    // It gave up only after the busy timeout.
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    EXPECT_TRUE(read_file(a.db_path) == a.before);
    // The one row is from the first export; the row pending in the reserved case was rolled back
    // with its shell.
    EXPECT_THAT(TestDb(a.db_path).rows("SELECT count(*) FROM runs"), ElementsAre("1"));
    EXPECT_THAT(names_in(a.f.tree.path("dbs")), ElementsAre("busy.db"));
  }
}

TEST(DbFaultE2E, FilesThatAreNotSoundDatabasesAreLeftAsTheyWere) {
  const Fixture f;
  ASSERT_EQ(f.export_to(f.db("good.db")).exit_code, 0);
  const std::string good = read_file(f.db("good.db"));
  std::string binary;
  // Fixed bytes that look random: 7, 138, 13 and so on. As 131 is odd, all 256 values occur before
  // the sequence repeats.
  for (int i = 0; i < 5000; ++i) binary.push_back(static_cast<char>((i * 131 + 7) % 256));
  struct Case {
    std::string name;
    std::string bytes;
    std::string err;
  };
  const Case cases[] = {
      {"binary.bin", binary, "Error: file is not a database\n"},
      // A real header over pages that are not what it promises.
      {"damaged.db", good.substr(0, 100) + binary, "Error: database disk image is malformed\n"},
      {"cut.db", good.substr(0, 4096), "Error: database disk image is malformed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.tree.file("dbs/" + c.name, c.bytes);
    const RunResult run = f.export_to(f.db(c.name));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(read_file(f.db(c.name)) == c.bytes);
  }
  // An empty file, on the other hand, is an empty database.
  f.tree.file("dbs/empty.db", "");
  const RunResult empty = f.export_to(f.db("empty.db"));
  ASSERT_EQ(empty.exit_code, 0) << empty.err;
  EXPECT_EQ(empty.out, k_summary);
  EXPECT_THAT(TestDb(f.db("empty.db")).rows("SELECT count(*) FROM entries"), ElementsAre("3"));
}

TEST(DbFaultE2E, DatabasePathThatIsNotUtf8IsRefusedBeforeAnythingIsCreated) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD("Wine hands the program U+FFFD for an invalid byte, a valid name");
  const Fixture f;
  // The byte C3 opens a two-byte UTF-8 sequence, but "(" cannot continue it. The message therefore
  // shows one U+FFFD for C3 and keeps the "(".
  const RunResult run = f.export_to("dbs/cut\xC3(.db");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Error: failed to open sqlite db dbs/cut\uFFFD(.db\n\nCaused by:\n"
            "    Invalid path: dbs/cut\uFFFD(.db\n");
  EXPECT_THAT(names_in(f.tree.path("dbs")), IsEmpty());
}

TEST(DbFaultE2E, DatabasePathNamingAFifoFailsWithoutWaitingForAWriter) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD(
      "Windows has no FIFOs in the file system, and Wine blocks opening one");
  const Fixture f;
  f.tree.fifo("dbs/pipe");
  // If opening the FIFO did block, the guard would kill the run and the checks below would fail
  // instead of the suite hanging.
  const RunResult run = f.export_to(f.db("pipe"), {.prefix = guarded()});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: failed to open sqlite db " + f.db("pipe") +
                         "\n\nCaused by:\n    disk I/O error\n");
  EXPECT_THAT(names_in(f.tree.path("dbs")), ElementsAre("pipe"));
}

TEST(DbFaultE2E, DiskThatFillsHalfwayLeavesASoundDatabaseWithTheRowsCommitted) {
  const Fixture f;
  // 100 files of 1000 characters hold 100000 bytes of content, well over the 40960 the database
  // may grow to, so the export cannot finish.
  constexpr int k_files = 100;
  for (int i = 0; i < k_files; ++i)
    f.tree.file("proj/many/f" + std::to_string(i), std::string(1000, 'x'));
  // The file size limit stands in for a full disk; its signal is ignored, so the write
  // itself fails.
  const RunResult run = f.export_to(
      f.db("full.db"),
      {.prefix = {"/bin/sh", "-c", "trap '' XFSZ; exec prlimit --fsize=40960 -- \"$0\" \"$@\""}});
  // An ignored signal stays ignored across exec; with its default action, SIGXFSZ would have
  // killed the program here.
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: disk I/O error\n");
  const TestDb db(f.db("full.db"));
  EXPECT_THAT(db.rows("PRAGMA integrity_check"), ElementsAre("ok"));
  EXPECT_THAT(db.rows("SELECT count(*) FROM runs"), ElementsAre("1"));
  const std::vector<std::string> count = db.rows("SELECT count(*) FROM entries");
  ASSERT_EQ(count.size(), 1u);
  EXPECT_GT(std::stoi(count[0]), 0);
  // A complete export would have 104 rows: the 100 files plus the root, a.txt, b.txt and many.
  EXPECT_LT(std::stoi(count[0]), k_files + 4);
  // The rows that made it are the first ones in sorted order, the root's row first, each
  // whole.
  std::vector<std::string> sorted{".", "a.txt", "b.txt", "many"};
  for (int i = 0; i < k_files; ++i) sorted.push_back("many/f" + std::to_string(i));
  // Names sort as plain strings, so many/f10 comes before many/f2. With 7 rows committed, the
  // expected list ends in many/f0, many/f1, many/f10.
  std::sort(sorted.begin(), sorted.end());
  // The cap keeps resize from padding the list with empty names if the count were ever larger than
  // the list.
  sorted.resize(std::min(sorted.size(), static_cast<std::size_t>(std::stoi(count[0]))));
  EXPECT_EQ(db.rows("SELECT rel_path FROM entries ORDER BY id"), sorted);
  EXPECT_THAT(db.rows("SELECT count(*) FROM entries WHERE rel_path LIKE 'many/f%' AND "
                      "(length(content) <> 1000 OR total_chars <> 1000)"),
              ElementsAre("0"));
}

}  // namespace
}  // namespace quorvel::testing
