// Whatever limit or fault the one-CPU run completes under, the run on every CPU completes
// under too, with the same bytes; anything else ends in exit status 1 and the report, never
// in a death by signal.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/cpus.hpp"
#include "support/run_quorvel.hpp"
#include "support/target.hpp"
#include "support/temp_tree.hpp"
#include "support/test_db.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC sets these macros itself, while Clang is asked through __has_feature below, in an #if of its
// own because a preprocessor without that feature could not parse the question.
#define QUORVEL_TEST_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORVEL_TEST_UNDER_SANITIZER 1
#endif
#endif

namespace quorvel::testing {
namespace {

using ::testing::HasSubstr;

// Enough directories and files, some of them deep, that the walk keeps many handles open
// at once and every thread has work.
void make_busy_tree(const TempTree& tree) {
  // Forty top directories, each with files at 6 nested levels, 36 per level, make 8,640 files. The
  // deepest ones under d0 lie in t/d0/s0/s1/s2/s0/s1.
  for (int d = 0; d < 40; ++d) {
    std::string dir = "t/d" + std::to_string(d);
    for (int level = 0; level < 6; ++level) {
      for (int f = 0; f < 36; ++f) {
        std::string text;
        for (int line = 0; line <= f % 7; ++line) text += "line " + std::to_string(line) + "\n";
        tree.file(dir + "/f" + std::to_string(f) + ".txt", text);
      }
      dir += "/s" + std::to_string(level % 3);
    }
  }
}

// Bash takes the first word after the script as $0 and the rest as $@, so whatever follows this
// prefix is the command that exec runs. Since exec keeps the process, the limits and descriptors
// the script set pass on to the program. If the script's last command fails, the program is not
// started.
std::vector<std::string> in_shell(const std::string& script) {
  return {"/bin/bash", "-c", script + " && exec \"$0\" \"$@\""};
}

std::vector<std::string> plus(std::vector<std::string> words,
                              const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

// GoogleTest makes a new fixture object for each test, so every test pays for its own tree and its
// own reference run.
class LimitsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    QUORVEL_SKIP_FOR_WINDOWS_BUILD("these limits are POSIX resource limits");
    if (usable_cpus() < 2) GTEST_SKIP() << "one CPU only: both runs would be alike";
    make_busy_tree(tree_);
    expected_ = run_quorvel({"t", "--format", "csv"},
                            {.cwd = tree_.root(), .prefix = guarded(on_one_cpu())});
    // A fatal failure in SetUp keeps the test body from running, so nothing is compared with a
    // broken reference.
    ASSERT_EQ(expected_.exit_code, 0) << expected_.err;
  }
  // The default arguments and the directory are those of the reference run. A test that passes
  // other arguments cannot compare its output with expected_.
  RunResult all_cpus_under(const std::vector<std::string>& prefix,
                           std::vector<std::string> args = {"t", "--format", "csv"}) {
    return run_quorvel(args, {.cwd = tree_.root(), .prefix = guarded(prefix)});
  }

  TempTree tree_;
  RunResult expected_;
};

TEST_F(LimitsE2E, DescriptorsOpenAtTheStartComeOffALowLimit) {
  // Descriptors 3 to 30 inherited, and 64 in all: what is left is the walk's.
  const std::string open_them = "for fd in $(seq 3 30); do eval \"exec $fd</dev/null\"; done";
  // Together with the standard streams, descriptors 0 to 30 are taken, 31 in all: at most 33 are
  // left under a limit of 64, and 9 under 40.
  for (const char* limit : {"64", "40"}) {
    SCOPED_TRACE(limit);
    // The script needs its eval because bash accepts a descriptor number before a redirection only
    // as literal digits, not from a variable.
    const RunResult run = all_cpus_under(in_shell(open_them + " && ulimit -n " + limit));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Compared as a bool, so that a mismatch does not print thousands of CSV rows.
    EXPECT_TRUE(run.out == expected_.out) << "the output differs";
  }
}

TEST_F(LimitsE2E, ADataOrAddressSpaceLimitGivesTheOneCpuBytes) {
#if defined(QUORVEL_TEST_UNDER_SANITIZER)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit below these limits";
#endif
  // prlimit counts these in bytes, and its "--" ends its own options so that the program's are
  // left alone.
  for (const char* limit : {"--data=12000000", "--data=32000000", "--as=120000000"}) {
    SCOPED_TRACE(limit);
    const RunResult run = all_cpus_under({"/usr/bin/prlimit", limit, "--"});
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(run.out == expected_.out) << "the output differs";
  }
}

TEST_F(LimitsE2E, ASmallStackGivesTheSameBytes) {
#if defined(QUORVEL_TEST_UNDER_SANITIZER)
  GTEST_SKIP() << "a sanitizer's runtime needs more stack than this to start";
#endif
  // 20 KiB: at 16 KiB the system's dynamic loader itself overflows now and then, before the
  // program's first instruction.
  for (int round = 0; round < 8; ++round) {
    for (const bool one_cpu : {false, true}) {
      SCOPED_TRACE(one_cpu ? "one CPU" : "every CPU");
      std::vector<std::string> prefix = {"/usr/bin/prlimit", "--stack=20480", "--"};
      // The pinning words go in front, so they run before the stack is lowered.
      if (one_cpu) prefix = plus(on_one_cpu(), prefix);
      const RunResult run = all_cpus_under(prefix);
      ASSERT_EQ(run.signal, 0);
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_TRUE(run.out == expected_.out) << "the output differs";
    }
  }
}

// Writing past the limit raises SIGXFSZ, which kills a process by default. The write returns an
// error only where that signal is caught, blocked or ignored, and the shell here does not ignore
// it for the program.
TEST_F(LimitsE2E, AFileSizeLimitIsAFailedWriteNotADeath) {
  const std::string out = tree_.path("out.txt");
  const std::string db = tree_.path("runs.db");
  const std::string too_large = os_error_text(OsFailure::file_too_large);
  for (const bool one_cpu : {false, true}) {
    SCOPED_TRACE(one_cpu ? "one CPU" : "every CPU");
    // Bash counts this limit in units of 1,024 bytes, so 10 means 10,240, far less than a table of
    // 8,640 rows.
    const std::vector<std::string> small = in_shell("ulimit -f 10");
    const std::vector<std::string> prefix = one_cpu ? plus(on_one_cpu(), small) : small;
    const RunResult to_file = all_cpus_under(prefix, {"t", "--format", "csv", "--out", out});
    EXPECT_EQ(to_file.signal, 0);
    EXPECT_EQ(to_file.exit_code, 1);
    EXPECT_EQ(to_file.err,
              "Error: failed writing " + out + "\n\nCaused by:\n    " + too_large + "\n");
    // The same limit on a redirected standard output: the program holds just a descriptor, so the
    // report has the cause but no file name.
    const RunResult redirected =
        run_quorvel({"t", "--format", "csv"}, {.cwd = tree_.root(),
                                               .stdout_path = tree_.path("redirected.txt"),
                                               .prefix = guarded(prefix)});
    EXPECT_EQ(redirected.signal, 0);
    EXPECT_EQ(redirected.exit_code, 1);
    EXPECT_EQ(redirected.err, "Error: " + too_large + "\n");
    // The database hits the limit too, but only the start of its message is pinned down. The file
    // is removed after each round so that the next one does not open what this one left.
    const RunResult stored = all_cpus_under(prefix, {"t", "--format", "sqlite", "--db", db});
    EXPECT_EQ(stored.signal, 0);
    EXPECT_EQ(stored.exit_code, 1);
    EXPECT_THAT(stored.err, ::testing::StartsWith("Error: "));
    ::remove(db.c_str());
  }
}

TEST_F(LimitsE2E, ANonBlockingStandardOutputReadSlowlyGetsEveryByte) {
  // The text report of the tree is several times what a pipe holds.
  const RunResult expected = run_quorvel({"t", "--full"}, {.cwd = tree_.root()});
  ASSERT_EQ(expected.exit_code, 0);
  // 4 << 16 is 262,144 bytes, four times the 65,536 a Linux pipe holds by default, so the writer
  // is bound to meet a full pipe.
  ASSERT_GT(expected.out.size(), std::size_t{4} << 16);
  // On a full non-blocking pipe a write fails with EAGAIN or takes only part of the data. The
  // program has to wait and go on from where it stopped, or bytes go missing.
  const RunResult run = run_quorvel({"t", "--full"}, {.cwd = tree_.root(),
                                                      .stdout_nonblocking = true,
                                                      .read_chunk = 4096,
                                                      .read_pause = std::chrono::microseconds(200),
                                                      .prefix = guarded()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out == expected.out)
      << run.out.size() << " of " << expected.out.size() << " bytes";
}

TEST(VersionE2E, AtTheSmallestAddressSpaceItStartsInItAnswersOrSaysItIsOutOfMemory) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD("Windows has no limit on address space to lower");
#if defined(QUORVEL_TEST_UNDER_SANITIZER)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit below these limits";
#endif
  // The loader's own failure (exit 127) marks a limit too small to start in at all.
  const auto at = [](int kib) {
    return run_quorvel({"--version"}, {.prefix = {"/usr/bin/prlimit",
                                                  "--as=" + std::to_string(kib * 1024), "--"}});
  };
  // Bisection bounds in KiB: `low` is taken as too small without a run, while `high` is checked to
  // work first.
  int low = 1024;
  int high = 65536;
  ASSERT_EQ(at(high).exit_code, 0);
  // `high` is always a size at which the loader got through, whatever the program then did. The
  // gap of 64,512 shrinks to at most 8 after 13 halvings.
  while (high - low > 8) {
    const int mid = (low + high) / 2;
    (at(mid).exit_code == 127 ? low : high) = mid;
  }
  // Tries 50 sizes upwards from the threshold, three runs each, where memory may run out at
  // different points of the start.
  for (int kib = high; kib < high + 400; kib += 8) {
    SCOPED_TRACE(kib);
    for (int round = 0; round < 3; ++round) {
      const RunResult run = at(kib);
      if (run.exit_code == 127) continue;  // the loader, whose layout varies from run to run
      ASSERT_EQ(run.signal, 0) << run.err;
      if (run.exit_code == 0) {
        EXPECT_EQ(run.out, "quorvel 0.1.0\n");
      } else {
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, "Error: out of memory\n");
      }
    }
  }
}

}  // namespace
}  // namespace quorvel::testing
