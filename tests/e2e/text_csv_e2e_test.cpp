/*
 * Runs the program on small temporary trees and compares its text and CSV reports with text fixed
 * in the tests. A test builds a TempTree, passes the root and options to run_quorvel, and asserts
 * a zero exit code, printing stderr on failure, before it looks at the output. Expected text comes
 * from literals and the pieces in expected_reports.hpp, while sizes that depend on the file system
 * come from size_of. Tests that need an unprivileged user, sparse files or a limited address space
 * skip themselves where these are not to be had.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/expected_reports.hpp"
#include "support/files.hpp"
#include "support/run_quorvel.hpp"
#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace quorvel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A file of `size` bytes that takes no disk space: every byte reads as NUL.
bool make_sparse(const std::string& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Growing the empty file by ftruncate leaves a hole instead of written blocks. The result is
  // kept so that the descriptor is closed on failure too; callers then skip their test.
  const bool ok = ::ftruncate(fd, size) == 0;
  ::close(fd);
  return ok;
}

// The words hold 3+3+5+4+4 = 19 characters, and five line feeds make 24 bytes. The empty text
// after the last line feed counts as a sixth line, so a tail of two is "five" and an empty line.
TEST(TextReportE2E, PreviewsTheDocumentedFiveLineFile) {
  const TempTree tree{{"proj/poem.txt", "one\ntwo\nthree\nfour\nfive\n"}};
  // The root is given relative to the working directory, and the report must repeat it as typed:
  // "proj", not the full path.
  const RunResult run = run_quorvel({"proj", "--head", "2", "--tail", "2"}, {.cwd = tree.root()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(
      run.out,
      "TREE\nproj\n.\n" + k_elbow + "poem.txt (lines=6 chars=19)\n\nFILES\n" +
          file_block("poem.txt",
                     "bytes=24 lines=6 max_line_len=5 total_chars=19 binary=false truncated=false",
                     "--- HEAD (2 lines) ---\none\ntwo\n--- SNIP ---\n"
                     "--- TAIL (2 lines) ---\nfive\n\n"));
  EXPECT_EQ(run.err, "");
}

TEST(TextReportE2E, ShowsTheDocumentedBinaryBlock) {
  std::string png(2048, 'P');
  // One NUL among 2048 bytes is enough for the file to count as binary. Its real size is still
  // reported, but the line and character counts are zero.
  png[3] = '\0';
  const TempTree tree{{"img/logo.png", png}};
  const RunResult run = run_quorvel({tree.root(), "--full"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The block is spelled out instead of built by file_block, so this comparison does not depend on
  // that helper.
  EXPECT_EQ(run.out,
            "TREE\n" + tree.root() + "\n.\n" + k_elbow + "img\n    " + k_elbow +
                "logo.png (lines=0 chars=0)\n\nFILES\n"
                "==== PATH ================================================================\n"
                "img/logo.png\n"
                "---- CONTENT -------------------------------------------------------------\n"
                "[meta] bytes=2048 lines=0 max_line_len=0 total_chars=0 binary=true "
                "truncated=false\n"
                "\n"
                "[binary file skipped]\n"
                "\n"
                "=========================================================================\n"
                "\n");
}

// The body of the single file block of a one-file tree.
std::string body_of(const RunResult& run) {
  // The body starts after the first blank line behind the meta line and ends before the last
  // closing ruler; searching for the ruler from the back keeps similar text in the content from
  // cutting the body short. The line feed that file_block puts between body and ruler is left out,
  // so an empty file shown in full gives "\n".
  const std::size_t meta = run.out.find("[meta] ");
  const std::size_t start = run.out.find("\n\n", meta);
  const std::size_t end = run.out.rfind("\n" + k_block_end);
  // These checks come before the subtraction below, which is unsigned and would wrap if the end
  // lay before the start. The returned message then shows the whole output in the failed
  // comparison.
  if (meta == std::string::npos || start == std::string::npos || end == std::string::npos ||
      end < start + 2)
    return "<no block in: " + run.out + ">";
  return run.out.substr(start + 2, end - start - 2);
}

TEST(TextReportE2E, PreviewAndFullBodiesFollowTheirCounts) {
  struct Case {
    const char* what;
    // A std::string rather than a char pointer, because one case holds a NUL that would end a C
    // string.
    std::string content;
    std::vector<std::string> options;
    std::string body;
  };
  const Case cases[] = {
      {"three and three of six",
       "1\n2\n3\n4\n5\n6",
       {"--head", "3", "--tail", "3"},
       "--- HEAD (3 lines) ---\n1\n2\n3\n--- TAIL (3 lines) ---\n4\n5\n6\n"},
      {"three and three of seven",
       "1\n2\n3\n4\n5\n6\n7",
       {"--head", "3", "--tail", "3"},
       "--- HEAD (3 lines) ---\n1\n2\n3\n--- SNIP ---\n--- TAIL (3 lines) ---\n5\n6\n7\n"},
      {"head beyond the end",
       "a\nb",
       {"--head", "10", "--tail", "5"},
       "--- HEAD (2 lines) ---\na\nb\n"},
      {"tail alone",
       "1\n2\n3\n4\n5\n6\n7\n8",
       {"--tail", "3"},
       "--- TAIL (3 lines) ---\n6\n7\n8\n"},
      {"tail of a text ending in a line feed",
       "a\nb\n",
       {"--tail", "1"},
       "--- TAIL (1 lines) ---\n\n"},
      {"empty file", "", {"--head", "3"}, "--- HEAD (1 lines) ---\n\n"},
      {"carriage returns stay",
       "x\r\ny\r\n",
       {"--head", "2"},
       "--- HEAD (2 lines) ---\nx\r\ny\r\n"},
      {"full on an empty file", "", {"--full"}, "\n"},
      {"full adds one line feed", "a\nb", {"--full"}, "a\nb\n"},
      {"full adds nothing after a line feed", "a\nb\n", {"--full"}, "a\nb\n"},
      {"full overrides head and tail",
       "1\n2\n3\n4",
       {"--full", "--head", "1", "--tail", "1"},
       "1\n2\n3\n4\n"},
      {"full on a binary file", std::string("a\0b", 3), {"--full"}, "[binary file skipped]\n"},
      {"text format without a preview keeps no content",
       "a\n",
       {"--format", "text", "--tail", "1"},
       "--- TAIL (1 lines) ---\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh tree with one file for each case, since body_of expects a single block.
    const TempTree tree{{"f", c.content}};
    std::vector<std::string> words{tree.root()};
    words.insert(words.end(), c.options.begin(), c.options.end());
    const RunResult run = run_quorvel(words);
    // A fatal failure leaves the whole test, so later cases do not run; a wrong body below is only
    // recorded and the loop goes on.
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(body_of(run), c.body);
    EXPECT_EQ(run.err, "");
  }
}

TEST(TextReportE2E, TheCapCutsContentAndMarksItTruncated) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\n";
  const TempTree tree{{"log", text}};
  const RunResult run = run_quorvel({tree.root(), "--max-bytes", "100", "--full"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("[meta] bytes=" + std::to_string(text.size()) +
                                 " lines=14 max_line_len=7 total_chars=87 binary=false "
                                 "truncated=true\n"));
  // The cut falls inside a line, so the report adds the closing line feed itself.
  EXPECT_EQ(body_of(run), text.substr(0, 100) + "\n");
}

// The size, 13 bytes, is still known because it needs no read access to the content. The error
// stands once in the meta line and once in place of the body, and the run still exits with 0.
TEST(TextReportE2E, AnUnreadableFileShowsItsErrorTwice) {
  const TempTree tree{{"secret", "hidden words\n"}};
  const UnprivilegedUser user(tree.root());
  if (!user.available()) GTEST_SKIP() << user.reason() << ", and root reads a mode-000 file";
  tree.chmod("secret", 0);
  const RunResult run = run_quorvel({tree.root(), "--head", "1"}, user.options());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string error = "read error: Permission denied (os error 13)";
  EXPECT_THAT(run.out, HasSubstr(k_elbow + "secret (lines=0 chars=0)\n"));
  EXPECT_THAT(run.out,
              HasSubstr(file_block("secret",
                                   "bytes=13 lines=0 max_line_len=0 total_chars=0 binary=false "
                                   "truncated=false error=" +
                                       error,
                                   "[no content] " + error + "\n")));
  EXPECT_EQ(run.err, "");
}

TEST(TextReportE2E, ATreeWithoutFilesEndsWithTheFilesHeading) {
  const TempTree tree;
  // Neither a directory nor a symbolic link gets a block in the files section, though both are
  // drawn in the tree.
  tree.dir("a/b").symlink("a/link", "b");
  const RunResult run = run_quorvel({tree.root(), "--head", "1"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "TREE\n" + tree.root() + "\n.\n" + k_elbow + "a\n    " + k_tee + "b\n    " +
                         k_elbow + "link\n\nFILES\n");
}

TEST(TextReportE2E, TextFormatWithoutAPreviewIsTheTreeReport) {
  const TempTree tree{{"a.txt", "x\n"}, {"d/b.txt", "y"}};
  const RunResult text = run_quorvel({tree.root(), "--format", "text"});
  const RunResult plain = run_quorvel({tree.root()});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_EQ(text.out, plain.out);
  EXPECT_THAT(text.out, Not(HasSubstr("FILES")));
}

// With the default cap the file is read in part: its NULs make it binary and the cap makes it
// truncated, while the size stays 2^40 = 1099511627776. A cap of 0 means no limit, so the whole
// content would be needed and the file gets an error instead.
TEST(TextReportE2E, AFileBeyondMemoryIsReadOnlyUpToTheCap) {
  // A sparse terabyte: far more than this machine's memory, and it costs no disk.
  const TempTree tree;
  // The shift is done in off_t because a shift by 40 would overflow an int.
  if (!make_sparse(tree.path("disk.img"), off_t{1} << 40)) GTEST_SKIP() << "no sparse files here";
  const RunResult capped = run_quorvel({tree.root(), "--format", "csv"});
  ASSERT_EQ(capped.exit_code, 0) << capped.err;
  EXPECT_THAT(capped.out, HasSubstr("\ndisk.img,file,1099511627776,0,0,0,true,true,\n"));
  for (const char* format : {"csv", "text"}) {
    SCOPED_TRACE(format);
    const RunResult uncapped =
        run_quorvel({tree.root(), "--format", format, "--full", "--max-bytes", "0"});
    ASSERT_EQ(uncapped.exit_code, 0) << uncapped.err;
    EXPECT_THAT(uncapped.out, HasSubstr("read error: out of memory"));
  }
}

TEST(TextReportE2E, AnAllocationThatFailsIsOutOfMemoryAndTheRunGoesOn) {
  // Address space limited below the file's size, though not below what the machine has:
  // the buffer is refused by the allocator itself, which must end in an error, not a crash.
  const TempTree tree{{"small.txt", "still here\n"}};
  // 600 << 20 is 629145600 bytes, well above the limit below of 400000 units of 1024 bytes, or
  // 409600000.
  if (!make_sparse(tree.path("large.bin"), off_t{600} << 20)) GTEST_SKIP() << "no sparse files";
  // The shell takes the first word after the script as $0 and the others as $@, so the program and
  // its arguments pass through unchanged. With exec the program replaces the shell, and its exit
  // code or signal is seen directly.
  const std::vector<std::string> limited = {"/bin/sh", "-c",
                                            "ulimit -v 400000 && exec \"$0\" \"$@\""};
  // A trial run under the same limit tells a build that cannot start there from one that fails on
  // the large file.
  const RunResult probe = run_quorvel({"--version"}, {.prefix = limited});
  if (probe.exit_code != 0) GTEST_SKIP() << "this build cannot run in a limited address space";
  for (const char* format : {"csv", "text"}) {
    SCOPED_TRACE(format);
    const RunResult run = run_quorvel(
        {tree.root(), "--format", format, "--full", "--max-bytes", "0"}, {.prefix = limited});
    // Checked first, so that a crash is reported as a signal and not just as an odd exit code.
    ASSERT_EQ(run.signal, 0);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("read error: out of memory"));
    // The small file must still be listed, which shows that one failed file does not end the run.
    EXPECT_THAT(run.out, HasSubstr("small.txt"));
    EXPECT_EQ(run.err, "");
  }
}

// The counts are in characters, not bytes: the accented letter takes two bytes, so 11 bytes give 5
// + 4 = 9 characters. The comma in the name is what calls for quotes.
TEST(CsvReportE2E, MatchesTheDocumentedExample) {
  const TempTree tree{{"notes, old.txt", "hello\ncaf\xC3\xA9"}};
  const RunResult run = run_quorvel({tree.root(), "--format", "csv"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, k_csv_header + ".,dir," + size_of(tree.root()) +
                         ",0,0,0,false,false,\n"
                         "\"notes, old.txt\",file,11,2,5,9,false,false,\n");
  EXPECT_EQ(run.err, "");
}

// A comma, a quote or a line feed brings quotes, with inner quotes doubled; outer spaces, a tab, a
// semicolon and non-ASCII letters do not. The name with a line feed spreads its record over two
// lines. Link and directory sizes are those of the objects themselves, so size_of asks for them
// without following links.
TEST(CsvReportE2E, QuotesOnlyFieldsThatNeedItAndListsEveryKind) {
  const TempTree tree;
  tree.file("say \"hi\".txt", "")
      .file("two\nlines", "x")
      .file(" spaced;\tcaf\xC3\xA9 ", "")
      .file("bin", std::string("\0\x01", 2))
      .symlink("link", "bin")
      .fifo("pipe")
      .dir("sub");
  const RunResult run = run_quorvel({tree.root(), "--format", "csv", "--full", "--head", "3"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // A leading space sorts before the root's ".".
  EXPECT_EQ(run.out, k_csv_header + " spaced;\tcaf\xC3\xA9 ,file,0,0,0,0,false,false,\n" +
                         ".,dir," + size_of(tree.root()) +
                         ",0,0,0,false,false,\n"
                         "bin,file,2,0,0,0,true,false,\n"
                         "link,symlink," +
                         size_of(tree.path("link")) +
                         ",0,0,0,false,false,\n"
                         "pipe,other,0,0,0,0,false,false,\n"
                         "\"say \"\"hi\"\".txt\",file,0,0,0,0,false,false,\n"
                         "sub,dir," +
                         size_of(tree.path("sub")) +
                         ",0,0,0,false,false,\n"
                         "\"two\nlines\",file,1,1,1,1,false,false,\n");
}

// The error text has no comma or quote, so it stands unquoted after the two flags, which both stay
// false.
TEST(CsvReportE2E, AnUnreadableFileCarriesItsErrorInTheLastField) {
  const TempTree tree{{"secret", "abc"}};
  const UnprivilegedUser user(tree.root());
  if (!user.available()) GTEST_SKIP() << user.reason() << ", and root reads a mode-000 file";
  tree.chmod("secret", 0);
  const RunResult run = run_quorvel({tree.root(), "--format", "csv"}, user.options());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("\nsecret,file,3,0,0,0,false,false,"
                                 "read error: Permission denied (os error 13)\n"));
}

// The hidden directory lies above the given root, yet without --all it leaves out even the root's
// own "." row. This is not an error: the exit code is 0 and stderr stays empty.
TEST(CsvReportE2E, ARootInsideAHiddenDirectoryGivesTheHeaderAlone) {
  const TempTree tree{{".cache/proj/a.txt", "x"}};
  const RunResult run = run_quorvel({tree.path(".cache/proj"), "--format", "csv"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, k_csv_header);
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace quorvel::testing
