// Allocations that fail anywhere, on any thread: every run ends in exit status 0, or in 1
// with the report, never in a death by signal, and never leaves a database that SQLite
// finds damaged.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/cpus.hpp"
#include "support/files.hpp"
#include "support/run_quorvel.hpp"
#include "support/target.hpp"
#include "support/temp_tree.hpp"
#include "support/test_db.hpp"

namespace quorvel::testing {
namespace {

// How many runs, each with its own seed, every format and both modes among them.
constexpr int k_runs = 240;

void make_tree(const TempTree& tree) {
  for (int d = 0; d < 12; ++d) {
    std::string dir = "t/d" + std::to_string(d);
    for (int level = 0; level < 4; ++level) {
      for (int f = 0; f < 25; ++f) {
        std::string text = "line " + std::to_string(f) + "\n";
        if (f % 9 == 0)
          text = std::string(
                     "\x7F"
                     "ELF\0",
                     5) +
                 text;
        if (f % 11 == 0) text += "caf\xE9\n";
        tree.file(dir + "/f" + std::to_string(f) + ".txt", text);
      }
      dir += "/s" + std::to_string(level);
    }
  }
  tree.dir("t/d3/shut").chmod("t/d3/shut", 0).symlink("t/link", "d1");
}

TEST(AllocationFailureE2E, EveryRunEndsInItsOwnReportOrSucceeds) {
#if !defined(QUORVEL_FAILING_ALLOC)
  GTEST_SKIP() << "this build has no allocator to preload (a sanitizer's is in the way)";
#else
  QUORVEL_SKIP_FOR_WINDOWS_BUILD("allocations are made to fail by a preloaded Linux library");
  // In memory: every row of a database is a commit of its own.
  const TempTree tree(TempTree::Place::memory);
  make_tree(tree);
  const std::vector<std::vector<std::string> > formats = {
      {"t"}, {"t", "--full"}, {"t", "--format", "csv"}, {"t", "--format", "sqlite", "--db", "DB"}};
  const std::string preload = std::string("LD_PRELOAD=") + QUORVEL_FAILING_ALLOC;
  // How many allocations a whole run of each format makes, so that the failures are
  // aimed anywhere in a run, its last steps included.
  std::vector<std::uint64_t> totals;
  for (std::vector<std::string> args : formats) {
    for (std::string& word : args)
      if (word == "DB") word = tree.path("count.db");
    const RunResult counted = run_quorvel(
        args, {.cwd = tree.root(), .prefix = {"/usr/bin/env", preload, "FAILING_ALLOC_COUNT=1"}});
    ASSERT_EQ(counted.exit_code, 0) << counted.err;
    const std::size_t at = counted.err.rfind("allocations: ");
    ASSERT_NE(at, std::string::npos) << counted.err;
    totals.push_back(std::stoull(counted.err.substr(at + 13)));
    ::unlink(tree.path("count.db").c_str());
  }
  std::mt19937 random(20261221);
  int failed = 0;
  for (int run = 0; run < k_runs; ++run) {
    const bool one_cpu = run % 2 == 1;
    const std::size_t format = static_cast<std::size_t>(run / 2) % formats.size();
    std::vector<std::string> args = formats[format];
    const std::string db = tree.path("run" + std::to_string(run) + ".db");
    for (std::string& word : args)
      if (word == "DB") word = db;
    // Failing from anywhere after the first few hundred allocations: at random one in a
    // few hundred or thousand, or every one of them from there on.
    const std::string after = std::to_string(200 + random() % totals[format]);
    const std::string one_in = run % 3 == 0 ? "0" : std::to_string(100 + random() % 4000);
    std::vector<std::string> prefix = {"/usr/bin/timeout", "-s", "KILL", "60"};
    if (one_cpu) {
      const std::vector<std::string> pinned = on_one_cpu();
      prefix.insert(prefix.end(), pinned.begin(), pinned.end());
    }
    prefix.insert(prefix.end(),
                  {"/usr/bin/env", preload, "FAILING_ALLOC_AFTER=" + after,
                   "FAILING_ALLOC_ONE_IN=" + one_in, "FAILING_ALLOC_SEED=" + std::to_string(run)});
    const RunResult result = run_quorvel(args, {.cwd = tree.root(), .prefix = prefix});
    SCOPED_TRACE("run " + std::to_string(run) + " after " + after + " one in " + one_in +
                 (one_cpu ? " on one CPU" : ""));
    ASSERT_EQ(result.signal, 0) << result.err;
    ASSERT_TRUE(result.exit_code == 0 || result.exit_code == 1) << result.exit_code << result.err;
    if (result.exit_code == 1) {
      ++failed;
      // Walk warnings may come first; the last thing said is the final error report.
      const std::size_t report = result.err.rfind("Error: ");
      ASSERT_NE(report, std::string::npos) << result.err;
      EXPECT_TRUE(report == 0 || result.err[report - 1] == '\n') << result.err;
      EXPECT_EQ(result.out, "");
    }
    if (exists(db)) {
      const TestDb check(db);
      EXPECT_EQ(check.rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
      ::unlink(db.c_str());
    }
  }
  // The faults ended many of the runs, and not every one of them.
  EXPECT_GT(failed, k_runs / 4);
  EXPECT_LT(failed, k_runs);
  RecordProperty("failed_runs", failed);
#endif
}

}  // namespace
}  // namespace quorvel::testing
