// Output that cannot be written: standard output closed, cut off or full, an --out file
// that cannot be made or filled, standard error that swallows nothing.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/expected_reports.hpp"
#include "support/files.hpp"
#include "support/run_quorvel.hpp"
#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

extern char** environ;

namespace quorvel::testing {
namespace {

using ::testing::HasSubstr;

// A tree whose text report and CSV table are each far larger than a pipe holds.
void make_big_tree(const TempTree& tree) {
  std::string body;
  for (int i = 0; i < 20000; ++i) body += "line " + std::to_string(i) + "\n";
  tree.file("big/a.txt", body).file("big/b.txt", body);
  for (int i = 0; i < 3000; ++i)
    tree.file("big/many/" + std::string(60, 'f') + std::to_string(i), "");
}

struct CutOffResult {
  int exit_code = -1;
  int signal = 0;
  std::string first_bytes;
  std::string err;
};

// Runs quorvel with standard output on a pipe whose reader takes `take` bytes and then
// closes it, as `quorvel ... | head -c 10` would; with 0 the reader is gone before the
// program starts. SIGPIPE is at its default in the child, so surviving it is the
// program's own doing.
CutOffResult run_cut_off(const std::vector<std::string>& args, const std::string& cwd,
                         std::size_t take) {
  int out[2];
  int err[2];
  CutOffResult result;
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return result;
  if (take == 0) {
    ::close(out[0]);
    out[0] = -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> words = guarded({quorvel_binary()});
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = spawn_words(words);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) return result;
  if (out[0] >= 0) {
    std::string buf(take, '\0');
    std::size_t have = 0;
    while (have < take) {
      const ssize_t n = ::read(out[0], buf.data() + have, take - have);
      if (n <= 0) break;
      have += static_cast<std::size_t>(n);
    }
    result.first_bytes = buf.substr(0, have);
    ::close(out[0]);
  }
  char chunk[4096];
  for (ssize_t n; (n = ::read(err[0], chunk, sizeof chunk)) > 0;)
    result.err.append(chunk, static_cast<std::size_t>(n));
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

TEST(OutputFaultE2E, ReaderGoneBeforeTheStartOrMidwayEndsInTheBrokenPipeReport) {
  const TempTree tree;
  make_big_tree(tree);
  tree.file("small/a.txt", "");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::size_t take;
    std::string first_bytes;  // what was already out when the reader left
  };
  const Case cases[] = {
      {"gone before the start, a report that fits a pipe", {"small"}, 0, ""},
      {"gone before the start, a large table", {"big", "--format", "csv"}, 0, ""},
      {"gone midway through the text report",
       {"big", "--format", "text", "--full"},
       10,
       "TREE\nbig\n."},
      {"gone midway through the table", {"big", "--format", "csv", "--full"}, 10, "rel_path,k"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CutOffResult run = run_cut_off(c.args, tree.root(), c.take);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.first_bytes, c.first_bytes);
    EXPECT_EQ(run.err, "Error: Broken pipe (os error 32)\n");
  }
}

TEST(OutputFaultE2E, FullDeviceOnStandardOutputFailsEveryFormatAlike) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  const TempTree tree{{"t/a.txt", "abc\n"}};
  const std::vector<std::vector<std::string>> lines = {
      {"t"},
      {"t", "--head", "1"},
      {"t", "--format", "csv"},
      {"t", "--format", "sqlite", "--db", ":memory:"},
  };
  for (const auto& args : lines) {
    SCOPED_TRACE(args.back());
    const RunResult run = run_quorvel(args, {.cwd = tree.root(), .stdout_path = "/dev/full"});
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "Error: No space left on device (os error 28)\n");
  }
}

TEST(OutputFaultE2E, StandardOutputNotOpenAtAllIsAWriteFailure) {
  const TempTree tree{{"t/a.txt", "abc\n"}};
  const RunResult run = run_quorvel(
      {"t"}, {.cwd = tree.root(), .prefix = guarded({"/bin/sh", "-c", "exec \"$0\" \"$@\" >&-"})});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "Error: Bad file descriptor (os error 9)\n");
}

TEST(OutputFaultE2E, OutFileThatCannotBeMadeOrFilledNamesItselfOverOneCause) {
  const TempTree tree{{"t/a.txt", "abc\n"}};
  tree.dir("folder").dir("ro");
  tree.chmod("ro", 0555);
  const UnprivilegedUser user(tree.root());
  struct Case {
    std::string out;
    std::string shown;
    std::string cause;
    bool needs_unprivileged;
  };
  const Case cases[] = {
      {"/dev/full", "/dev/full", "No space left on device (os error 28)", false},
      {"folder", "folder", "Is a directory (os error 21)", false},
      {"ro/x.txt", "ro/x.txt", "Permission denied (os error 13)", true},
      {"gone\xC3(/x.txt", "gone\uFFFD(/x.txt", "No such file or directory (os error 2)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    // Root may write anywhere: that case needs a user who may not.
    if (c.needs_unprivileged && !user.available()) continue;
    const RunOptions options{.cwd = tree.root()};
    const RunResult run =
        run_quorvel({"t", "--out", c.out}, c.needs_unprivileged ? user.options(options) : options);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "Error: failed writing " + c.shown + "\n\nCaused by:\n    " + c.cause + "\n");
  }
  EXPECT_FALSE(exists(tree.path("ro/x.txt")));
  if (!user.available()) GTEST_SKIP() << "the read-only directory was not tried: " << user.reason();
}

TEST(OutputFaultE2E, OutFileCutShortByTheFileSizeLimitIsAFailureNotASuccess) {
  const TempTree tree;
  make_big_tree(tree);
  // The limit signal is ignored, as a shell may leave it, so the write itself fails.
  const std::vector<std::string> limited = {
      "/bin/sh", "-c", "trap '' XFSZ; exec prlimit --fsize=4096 -- \"$0\" \"$@\""};
  const RunResult run = run_quorvel({"big", "--full", "--out", "report.txt"},
                                    {.cwd = tree.root(), .prefix = limited});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Error: failed writing report.txt\n\nCaused by:\n    File too large (os error 27)\n");
  // The file holds what fitted, the start of the report.
  const std::string partial = read_file(tree.path("report.txt"));
  EXPECT_EQ(partial.size(), 4096u);
  EXPECT_TRUE(partial.starts_with("TREE\nbig\n.\n"));
}

TEST(OutputFaultE2E, StandardErrorThatTakesNothingChangesNoExitStatus) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  const TempTree tree{{"t/a.txt", "abc\n"}};
  const std::vector<std::string> no_stderr = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>/dev/full"};
  // The final error report cannot be written: the status is 1 all the same.
  const RunResult failed =
      run_quorvel({"t"}, {.cwd = tree.root(), .stdout_path = "/dev/full", .prefix = no_stderr});
  EXPECT_EQ(failed.signal, 0);
  EXPECT_EQ(failed.exit_code, 1);

  // Warnings that cannot be written do not stop the scan or change the report.
  const UnprivilegedUser user(tree.root());
  if (!user.available()) GTEST_SKIP() << user.reason();
  tree.dir("t/locked").chmod("t/locked", 0);
  const RunResult warned =
      run_quorvel({"t"}, user.options({.cwd = tree.root(), .prefix = no_stderr}));
  EXPECT_EQ(warned.signal, 0);
  EXPECT_EQ(warned.exit_code, 0);
  EXPECT_EQ(warned.out, std::string("TREE\nt\n.\n") +
                            tree_line("", false, "a.txt (lines=2 chars=3)") +
                            tree_line("", true, "locked"));
}

}  // namespace
}  // namespace quorvel::testing
