/*
 * Runs the built program on small temporary directory trees and compares its exit code, standard
 * output and standard error with expected text. A test first builds its tree, then starts the
 * program in a chosen working directory, and checks the exit code before the report so that a
 * failed run prints its error text. Expected reports start with three header lines, the word TREE,
 * the root as typed and a dot, followed by lines from tree_line, whose arguments are the prefix,
 * whether the entry is the last among its siblings, and the label. The last tests turn to error
 * chains and the --out option.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expected_reports.hpp"
#include "support/run_quorvel.hpp"
#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace quorvel::testing {
namespace {

using ::testing::HasSubstr;

TEST(TreeReportE2E, DrawsTheDocumentedExample) {
  const TempTree tree;
  // Line breaks are left out of the character count, and the line count is the number of breaks
  // plus one. README.md has 7 + 52 + 1 = 60 bytes with two breaks, which gives chars=58 and
  // lines=3. The 39 breaks in main.c give 40 lines.
  tree.dir("proj/docs")
      .file("proj/README.md", "# Proj\n" + std::string(52, 'x') + "\n")
      .file("proj/src/main.c", std::string(39, '\n') + std::string(900, 'c'))
      .file("proj/src/lib/util.h", std::string(11, '\n') + std::string(310, 'u'));
  const RunResult run = run_quorvel({"proj"}, {.cwd = tree.root()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Siblings under a directory that is itself last get four spaces as prefix; those under a
  // directory with later siblings get k_pipe. Here src is last and lib is not, so util.h carries
  // both, in that order.
  EXPECT_EQ(run.out,
            std::string("TREE\nproj\n.\n") + tree_line("", false, "README.md (lines=3 chars=58)") +
                tree_line("", false, "docs") + tree_line("", true, "src") +
                tree_line("    ", false, "lib") +
                tree_line(std::string("    ") + k_pipe, true, "util.h (lines=12 chars=310)") +
                tree_line("    ", true, "main.c (lines=40 chars=900)"));
  EXPECT_EQ(run.err, "");
}

TEST(TreeReportE2E, NoArgumentsScansTheWorkingDirectory) {
  // An empty file counts as zero lines, while one character without a line break already counts as
  // one line.
  const TempTree tree{{"b.txt", "1"}, {"a/x", ""}};
  const RunResult run = run_quorvel({}, {.cwd = tree.root()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, std::string("TREE\n.\n.\n") + tree_line("", false, "a") +
                         tree_line(k_pipe, true, "x (lines=0 chars=0)") +
                         tree_line("", true, "b.txt (lines=1 chars=1)"));
  EXPECT_EQ(run.err, "");
}

TEST(TreeReportE2E, SortsSiblingsByBytes) {
  const TempTree tree;
  // Names that share a prefix but differ in the next byte expose the order: space (0x20), '-'
  // (0x2D), '.' (0x2E), then letters. Digits compare as characters too, so file10 comes before
  // file2.
  for (const char* name : {"aa", "a.txt", "a-b", "a b", "B", "file10", "file2"})
    tree.file(name, "");
  // The directory a must come straight after B with its child below it. Sorting whole path strings
  // instead would put a/b after a.txt, because '/' is 0x2F.
  tree.file("a/b", "");
  const RunResult run = run_quorvel({tree.root()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string counts = " (lines=0 chars=0)";
  EXPECT_EQ(run.out,
            "TREE\n" + tree.root() + "\n.\n" + tree_line("", false, "B" + counts) +
                tree_line("", false, "a") + tree_line(k_pipe, true, "b" + counts) +
                tree_line("", false, "a b" + counts) + tree_line("", false, "a-b" + counts) +
                tree_line("", false, "a.txt" + counts) + tree_line("", false, "aa" + counts) +
                tree_line("", false, "file10" + counts) + tree_line("", true, "file2" + counts));
}

TEST(TreeReportE2E, LeavesOutHiddenNamesUnlessAllIsGiven) {
  // Names such as "..." and "..x" begin with a dot without being the special entries "." and "..",
  // so they count as hidden. The root typed as "." does not.
  const TempTree tree{
      {"src/a.c", ""}, {".git/HEAD", "ref"}, {".../x", ""}, {"..x", ""}, {"src/.hidden", ""}};
  const RunResult plain = run_quorvel({"."}, {.cwd = tree.root()});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_EQ(plain.out, std::string("TREE\n.\n.\n") + tree_line("", true, "src") +
                           tree_line("    ", true, "a.c (lines=0 chars=0)"));

  const RunResult all = run_quorvel({".", "--all"}, {.cwd = tree.root()});
  ASSERT_EQ(all.exit_code, 0) << all.err;
  // Checks presence, not position, so the order of the hidden entries is not pinned here.
  for (const char* shown : {".git", "HEAD (lines=1 chars=3)", "...", "..x", ".hidden"})
    EXPECT_THAT(all.out, HasSubstr(shown));
}

TEST(TreeReportE2E, RootInsideAHiddenDirectoryYieldsNothing) {
  const TempTree tree{{".config/proj/a.txt", "a"}};
  // A hidden component above the root hides the entries below it as well: the run succeeds with
  // bare headers, and --all brings the file back.
  const RunResult run = run_quorvel({tree.path(".config/proj")});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "TREE\n" + tree.path(".config/proj") + "\n.\n");
  const RunResult all = run_quorvel({tree.path(".config/proj"), "--all"});
  EXPECT_THAT(all.out, HasSubstr("a.txt (lines=1 chars=1)"));
}

TEST(TreeReportE2E, DepthLimitReportsOneLevelBelowTheLimit) {
  const TempTree tree{{"a/b/c/d.txt", ""}, {"top.txt", ""}};
  const std::string counts = " (lines=0 chars=0)";
  struct Case {
    std::vector<std::string> extra;
    std::string expected_body;
  };
  // With no limit, d.txt sits three directories down; its prefix is one pipe for a, which has a
  // later sibling, and four spaces each for b and c, which have none.
  const std::string full = tree_line("", false, "a") + tree_line(k_pipe, true, "b") +
                           tree_line(std::string(k_pipe) + "    ", true, "c") +
                           tree_line(std::string(k_pipe) + "        ", true, "d.txt" + counts) +
                           tree_line("", true, "top.txt" + counts);
  // A limit of N shows N + 1 levels: 0 lists a and top.txt, 1 adds b. The last value is 2^64 - 1,
  // where adding one in 64 bits would wrap to 0 and cut the tree down instead of showing it whole.
  const Case cases[] = {
      {{"--depth", "0"}, tree_line("", false, "a") + tree_line("", true, "top.txt" + counts)},
      {{"--depth", "1"},
       tree_line("", false, "a") + tree_line(k_pipe, true, "b") +
           tree_line("", true, "top.txt" + counts)},
      {{}, full},
      {{"--depth", "18446744073709551615"}, full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.extra));
    std::vector<std::string> args{"."};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RunResult run = run_quorvel(args, {.cwd = tree.root()});
    // A failed run ends the whole test, so the remaining cases are not tried.
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "TREE\n.\n.\n" + c.expected_body);
  }
}

TEST(TreeReportE2E, LinkToADirectoryIsALeafAndNotFollowed) {
  const TempTree tree{{"real/inside.txt", "x"}};
  // The link named loop points at its own directory, so following it would recurse. Both links
  // appear without counts and without children.
  tree.symlink("link", "real").symlink("loop", ".");
  const RunResult run = run_quorvel({"."}, {.cwd = tree.root()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, std::string("TREE\n.\n.\n") + tree_line("", false, "link") +
                         tree_line("", false, "loop") + tree_line("", true, "real") +
                         tree_line("    ", true, "inside.txt (lines=1 chars=1)"));
  EXPECT_EQ(run.err, "");
}

TEST(TreeReportE2E, RegularFileAsRootGivesTheThreeHeaderLines) {
  const TempTree tree{{"only.txt", "a\nb\n"}};
  // A regular file as root has no entries below it, so even its own line and character counts are
  // absent.
  const RunResult run = run_quorvel({"only.txt"}, {.cwd = tree.root()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "TREE\nonly.txt\n.\n");
}

TEST(TreeReportE2E, UnlistableDirectoryKeepsItsEntryAndWarnsOnce) {
  const TempTree tree{{"open/a.txt", "a"}, {"shut/secret.txt", "s"}, {"deep/shut/x", ""}};
  // Permission bits do not stop the superuser, so the program has to run as another user for mode
  // 0000 to matter. The skip comes before the chmod calls, so a skipped test leaves the modes as
  // they were.
  const UnprivilegedUser user(tree.root());
  if (!user.available()) GTEST_SKIP() << user.reason();
  tree.chmod("shut", 0000).chmod("deep/shut", 0000);
  const RunResult run = run_quorvel({tree.root()}, user.options());
  // An unreadable directory is a warning on standard error, not a failure.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "TREE\n" + tree.root() + "\n.\n" + tree_line("", false, "deep") +
                         tree_line(k_pipe, true, "shut") + tree_line("", false, "open") +
                         tree_line(k_pipe, true, "a.txt (lines=1 chars=1)") +
                         tree_line("", true, "shut"));
  // Walk order within a directory is the system's, so compare the set of lines.
  const std::string w1 = "[quorvel] walk error: IO error for operation on " + tree.path("shut") +
                         ": Permission denied (os error 13)\n";
  const std::string w2 = "[quorvel] walk error: IO error for operation on " +
                         tree.path("deep/shut") + ": Permission denied (os error 13)\n";
  EXPECT_TRUE(run.err == w1 + w2 || run.err == w2 + w1) << run.err;

  // At the depth limit the directory is never opened, so there is nothing to warn about.
  const RunResult limited = run_quorvel({tree.root(), "--depth", "0"}, user.options());
  ASSERT_EQ(limited.exit_code, 0);
  EXPECT_EQ(limited.err, "");
}

TEST(DriverE2E, MissingRootFailsWithTwoNumberedCauses) {
  const TempTree tree;
  const RunResult run = run_quorvel({"nosuch"}, {.cwd = tree.root()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  // With two causes the chain is numbered from 0; a single cause is printed without a number, as
  // the missing output directory below shows.
  EXPECT_EQ(run.err,
            "Error: scan failed for path: nosuch\n\nCaused by:\n"
            "    0: cannot canonicalize root path nosuch\n"
            "    1: No such file or directory (os error 2)\n");
}

TEST(DriverE2E, OutFileReceivesTheReportAndStandardOutputStaysEmpty) {
  const TempTree tree{{"a.txt", "abc"}};
  const RunResult run = run_quorvel({"a.txt", "--out", "report.txt"}, {.cwd = tree.root()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // Using the report as the next root shows that it exists: a missing root would fail and leave
  // standard output empty.
  const RunResult again = run_quorvel({"report.txt"}, {.cwd = tree.root()});
  EXPECT_EQ(again.out, "TREE\nreport.txt\n.\n");
  // The out file did not exist during the scan, so it is not among the entries.
  const RunResult root = run_quorvel({".", "--out", "second.txt"}, {.cwd = tree.root()});
  ASSERT_EQ(root.exit_code, 0);
  const RunResult dump = run_quorvel({"."}, {.cwd = tree.root()});
  EXPECT_THAT(dump.out, HasSubstr("second.txt"));
}

TEST(DriverE2E, OutIntoAMissingDirectoryFailsAfterTheScan) {
  const TempTree tree{{"a.txt", ""}};
  const RunResult run = run_quorvel({".", "--out", "missing/x.txt"}, {.cwd = tree.root()});
  EXPECT_EQ(run.exit_code, 1);
  // The report is not sent to standard output as a fallback when the file cannot be created.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Error: failed writing missing/x.txt\n\nCaused by:\n"
            "    No such file or directory (os error 2)\n");
}

}  // namespace
}  // namespace quorvel::testing
