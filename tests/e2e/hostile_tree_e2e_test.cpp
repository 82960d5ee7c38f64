// Trees that try to break the scan: names no terminal or table likes, objects that must
// never be opened, links that lead back or out, objects that change while they are
// walked, a very deep chain, and objects the user may not read.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/expected_reports.hpp"
#include "support/files.hpp"
#include "support/open_watch.hpp"
#include "support/run_quorvel.hpp"
#include "support/target.hpp"
#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace quorvel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string k_long_ascii(255, 'n');
// 127 two-byte letters and one ASCII letter: 255 bytes, 128 scalar values.
std::string long_accented() {
  std::string name;
  for (int i = 0; i < 127; ++i) name += "\xC3\xA9";
  return name + "x";
}

void make_hostile_names(const TempTree& tree) {
  tree.file("t/-odd/-x", "dash\n")
      .file("t/back\\slash", "")
      .file("t/bad\xFFname", "a")
      .file("t/comma, \"quoted\"", "q,\"\n")
      .file("t/cr\rname", "\r\n")
      .file("t/line\nfeed", "x\ny")
      .file("t/" + k_long_ascii, "z")
      .file("t/" + long_accented(), "z");
}

TEST(HostileTreeE2E, AwkwardNamesComeOutExactlyInTheTreeReport) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD(
      "Windows allows no quotes, control characters or backslashes in names");
  const TempTree tree;
  make_hostile_names(tree);
  const RunResult run = run_quorvel({"t"}, {.cwd = tree.root()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The backslash is a separator in rel_path, so "back" is a level of its own.
  EXPECT_EQ(run.out, std::string("TREE\nt\n.\n") + tree_line("", false, "-odd") +
                         tree_line(k_pipe, true, "-x (lines=2 chars=4)") +
                         tree_line("", false, "back") +
                         tree_line(k_pipe, true, "slash (lines=0 chars=0)") +
                         tree_line("", false, "bad\uFFFDname (lines=1 chars=1)") +
                         tree_line("", false, "comma, \"quoted\" (lines=2 chars=3)") +
                         tree_line("", false, "cr\rname (lines=2 chars=1)") +
                         tree_line("", false, "line\nfeed (lines=2 chars=2)") +
                         tree_line("", false, k_long_ascii + " (lines=1 chars=1)") +
                         tree_line("", true, long_accented() + " (lines=1 chars=1)"));
}

TEST(HostileTreeE2E, AwkwardNamesAreQuotedOnlyWhereCsvNeedsIt) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD(
      "Windows allows no quotes, control characters or backslashes in names");
  const TempTree tree;
  make_hostile_names(tree);
  const RunResult run = run_quorvel({"t", "--format", "csv"}, {.cwd = tree.root()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // "-odd" sorts before "." because "-" is below ".".
  EXPECT_EQ(run.out, std::string(k_csv_header) + "-odd,dir," + size_of(tree.path("t/-odd")) +
                         ",0,0,0,false,false,\n"
                         "-odd/-x,file,5,2,4,4,false,false,\n"
                         ".,dir," +
                         size_of(tree.path("t")) +
                         ",0,0,0,false,false,\n"
                         "back/slash,file,0,0,0,0,false,false,\n"
                         "bad\uFFFDname,file,1,1,1,1,false,false,\n"
                         "\"comma, \"\"quoted\"\"\",file,4,2,3,3,false,false,\n"
                         "\"cr\rname\",file,2,2,1,1,false,false,\n"
                         "\"line\nfeed\",file,3,2,1,2,false,false,\n" +
                         k_long_ascii + ",file,1,1,1,1,false,false,\n" + long_accented() +
                         ",file,1,1,1,1,false,false,\n");
}

TEST(HostileTreeE2E, AwkwardNamesHeadTheirBlocksInTheTextReport) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD(
      "Windows allows no quotes, control characters or backslashes in names");
  const TempTree tree;
  tree.file("t/cr\rname", "one\r\ntwo\r\n").file("t/line\nfeed", "x\ny").file("t/bad\xFF", "");
  const RunResult run = run_quorvel({"t", "--full"}, {.cwd = tree.root()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string meta = " binary=false truncated=false";
  EXPECT_EQ(
      run.out,
      std::string("TREE\nt\n.\n") + tree_line("", false, "bad\uFFFD (lines=0 chars=0)") +
          tree_line("", false, "cr\rname (lines=3 chars=8)") +
          tree_line("", true, "line\nfeed (lines=2 chars=2)") + "\nFILES\n" +
          file_block("bad\uFFFD", "bytes=0 lines=0 max_line_len=0 total_chars=0" + meta, "\n") +
          file_block("cr\rname", "bytes=10 lines=3 max_line_len=4 total_chars=8" + meta,
                     "one\r\ntwo\r\n") +
          file_block("line\nfeed", "bytes=3 lines=2 max_line_len=1 total_chars=2" + meta,
                     "x\ny\n"));
}

TEST(HostileTreeE2E, BackslashesAtTheEdgesOfNamesLeaveEmptyPiecesThatTheTreeDrops) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD("a backslash separates names on Windows");
  const TempTree tree;
  tree.file("t/\\", "").file("t/\\\\", "").file("t/\\lead", "1").file("t/trail\\", "22");
  tree.file("t/dou\\\\ble", "333").file("t/d\\/x", "4444");
  const RunResult csv = run_quorvel({"t", "--format", "csv"}, {.cwd = tree.root()});
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  EXPECT_EQ(csv.out, std::string(k_csv_header) + ".,dir," + size_of(tree.path("t")) +
                         ",0,0,0,false,false,\n"
                         "/,file,0,0,0,0,false,false,\n"
                         "//,file,0,0,0,0,false,false,\n"
                         "/lead,file,1,1,1,1,false,false,\n"
                         "d/,dir," +
                         size_of(tree.path("t/d\\")) +
                         ",0,0,0,false,false,\n"
                         "d//x,file,4,1,4,4,false,false,\n"
                         "dou//ble,file,3,1,3,3,false,false,\n"
                         "trail/,file,2,1,2,2,false,false,\n");
  // Empty pieces are dropped from the tree, so a path made only of separators has no
  // node, and a node whose path is not any entry's own is drawn without counts.
  const RunResult drawn = run_quorvel({"t"}, {.cwd = tree.root()});
  ASSERT_EQ(drawn.exit_code, 0) << drawn.err;
  EXPECT_EQ(drawn.out, std::string("TREE\nt\n.\n") + tree_line("", false, "d") +
                           tree_line(k_pipe, true, "x") + tree_line("", false, "dou") +
                           tree_line(k_pipe, true, "ble") + tree_line("", false, "lead") +
                           tree_line("", true, "trail"));
  EXPECT_EQ(drawn.err, "");
}

TEST(HostileTreeE2E, AFileBelowADotPieceShowsItsOwnCountsNotThoseOfItsNamesake) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD("a backslash separates names on Windows");
  const TempTree tree;
  // The name .\x becomes the path "./x": a node "." with a child "x" that stands for it.
  tree.file("t/.\\x", "abc").file("t/x", "12345\n6789");
  const RunResult run = run_quorvel({"t", "--all"}, {.cwd = tree.root()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, std::string("TREE\nt\n.\n") + tree_line("", false, ".") +
                         tree_line(k_pipe, true, "x (lines=1 chars=3)") +
                         tree_line("", true, "x (lines=2 chars=9)"));
}

TEST(HostileTreeE2E, RootWithALeadingDashIsGivenAfterTheDoubleDash) {
  const TempTree tree;
  make_hostile_names(tree);
  const RunResult run = run_quorvel({"--", "-odd"}, {.cwd = tree.path("t")});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, std::string("TREE\n-odd\n.\n") + tree_line("", true, "-x (lines=2 chars=4)"));
  EXPECT_EQ(run.err, "");
}

TEST(HostileTreeE2E, FifosSocketsAndDevicesAreKindOtherAndNeverOpened) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD("Wine shows FIFOs, sockets and devices as regular files");
  const TempTree tree;
  tree.file("t/a.txt", "text\n").fifo("t/pipe");
  tree.socket("t/sock");
  // A character device with the numbers of the null device, where we may make one.
  const bool device =
      ::geteuid() == 0 && ::mknod(tree.path("t/dev").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
  // Reading the FIFO would wait for a writer; an open that does not wait is caught here.
  OpenWatch fifo_opens(tree.path("t/pipe"));
  std::optional<OpenWatch> device_opens;
  if (device) device_opens.emplace(tree.path("t/dev"));
  const RunResult csv =
      run_quorvel({"t", "--format", "csv"}, {.cwd = tree.root(), .prefix = guarded()});
  const RunResult text = run_quorvel({"t", "--full"}, {.cwd = tree.root(), .prefix = guarded()});
  EXPECT_EQ(fifo_opens.opens(), 0) << "the scan opened the FIFO";
  if (device_opens) {
    EXPECT_EQ(device_opens->opens(), 0) << "the scan opened the device";
  }

  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  EXPECT_EQ(csv.err, "");
  EXPECT_EQ(csv.out, std::string(k_csv_header) + ".,dir," + size_of(tree.path("t")) +
                         ",0,0,0,false,false,\n"
                         "a.txt,file,5,2,4,4,false,false,\n" +
                         (device ? "dev,other,0,0,0,0,false,false,\n" : "") +
                         "pipe,other,0,0,0,0,false,false,\n"
                         "sock,other,0,0,0,0,false,false,\n");
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_EQ(text.out, std::string("TREE\nt\n.\n") +
                          tree_line("", false, "a.txt (lines=2 chars=4)") +
                          (device ? tree_line("", false, "dev") : "") +
                          tree_line("", false, "pipe") + tree_line("", true, "sock") + "\nFILES\n" +
                          file_block("a.txt",
                                     "bytes=5 lines=2 max_line_len=4 total_chars=4 binary=false "
                                     "truncated=false",
                                     "text\n"));
  if (!device) GTEST_SKIP() << "no device node could be made here (needs root)";
}

TEST(HostileTreeE2E, RootThatIsAFifoASocketOrAnEndlessDeviceIsNeverRead) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD("Wine shows FIFOs, sockets and devices as regular files");
  const TempTree tree;
  tree.fifo("pipe").symlink("to_pipe", "pipe");
  tree.socket("sock");
  // Reading /dev/zero would never end; reading the FIFO would wait for a writer forever.
  for (const std::string root : {"pipe", "to_pipe", "sock", "/dev/zero", "/dev/null"}) {
    SCOPED_TRACE(root);
    if (root.starts_with("/") && !exists(root)) continue;
    const RunResult run =
        run_quorvel({root, "--format", "csv"}, {.cwd = tree.root(), .prefix = guarded()});
    ASSERT_EQ(run.signal, 0);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, std::string(k_csv_header) + ".,other,0,0,0,0,false,false,\n");
    EXPECT_EQ(run.err, "");
  }
}

TEST(HostileTreeE2E, FileLongerThanItsMetadataSaysIsReadToItsEnd) {
  // Files of the process file system report a length of 0 and yet hold text.
  const std::string path = "/proc/version";
  if (lstat_size(path) != 0) GTEST_SKIP() << "no /proc/version of length 0 here";
  const std::string text = read_file(path);
  const RunResult run = run_quorvel({path, "--format", "csv"}, {.prefix = guarded()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ASSERT_TRUE(text.ends_with("\n") && text.find('\n') == text.size() - 1) << text;
  const std::string chars = std::to_string(text.size() - 1);
  EXPECT_EQ(run.out,
            std::string(k_csv_header) + ".,file,0,2," + chars + "," + chars + ",false,false,\n");
}

TEST(HostileTreeE2E, LinksAreLeavesAndNeverFollowedWhereverTheyPoint) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD("Wine shows a symbolic link as what it points to");
  const TempTree tree;
  tree.file("t/a.txt", "abc")
      .symlink("t/self", ".")
      .symlink("t/up", "..")
      .symlink("t/root", "/")
      .symlink("t/loop_a", "loop_b")
      .symlink("t/loop_b", "loop_a")
      .symlink("t/dangling", "missing")
      .symlink("t/to_file", "a.txt")
      .symlink("t/sub/back", "..");
  const std::vector<std::string> links = {"dangling", "loop_a",   "loop_b",  "root",
                                          "self",     "sub/back", "to_file", "up"};
  const RunResult csv =
      run_quorvel({"t", "--format", "csv"}, {.cwd = tree.root(), .prefix = guarded()});
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  EXPECT_EQ(csv.err, "");
  std::string expected = std::string(k_csv_header) + ".,dir," + size_of(tree.path("t")) +
                         ",0,0,0,false,false,\na.txt,file,3,1,3,3,false,false,\n";
  for (const std::string& link : links) {
    if (link == "sub/back")
      expected += "sub,dir," + size_of(tree.path("t/sub")) + ",0,0,0,false,false,\n";
    // A link's own size is the length of what it names.
    expected += link + ",symlink," + size_of(tree.path("t/" + link)) + ",0,0,0,false,false,\n";
  }
  EXPECT_EQ(csv.out, expected);

  const RunResult text = run_quorvel({"t", "--full"}, {.cwd = tree.root(), .prefix = guarded()});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_EQ(text.out, std::string("TREE\nt\n.\n") +
                          tree_line("", false, "a.txt (lines=1 chars=3)") +
                          tree_line("", false, "dangling") + tree_line("", false, "loop_a") +
                          tree_line("", false, "loop_b") + tree_line("", false, "root") +
                          tree_line("", false, "self") + tree_line("", false, "sub") +
                          tree_line(k_pipe, true, "back") + tree_line("", false, "to_file") +
                          tree_line("", true, "up") + "\nFILES\n" +
                          file_block("a.txt",
                                     "bytes=3 lines=1 max_line_len=3 total_chars=3 binary=false "
                                     "truncated=false",
                                     "abc\n"));
}

TEST(HostileTreeE2E, FileSwappedForAFifoOrALinkAfterListingIsAReadErrorNeverAHang) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD(
      "Wine shows FIFOs as regular files and symbolic links as what they point to");
  const TempTree tree;
  tree.file("secret.txt", "SECRET\n").dir("stage");
  constexpr int k_victims = 40;
  const auto victim = [&](int i) { return tree.path("race/v" + std::to_string(100 + i)); };
  for (int i = 0; i < k_victims; ++i) tree.file("race/v" + std::to_string(100 + i), "plain\n");

  // Each victim turns, by atomic renames, into a link to the secret, a FIFO and a
  // regular file again, over and over, while the scans run.
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string staged = tree.path("stage/next");
    for (unsigned round = 0; !stop; ++round) {
      for (int i = 0; i < k_victims && !stop; ++i) {
        switch ((round + static_cast<unsigned>(i)) % 3) {
          case 0:
            (void)::symlink(tree.path("secret.txt").c_str(), staged.c_str());
            break;
          case 1:
            (void)::mkfifo(staged.c_str(), 0644);
            break;
          default: {
            const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) {
              (void)!::write(fd, "plain\n", 6);
              ::close(fd);
            }
          }
        }
        (void)::rename(staged.c_str(), victim(i).c_str());
      }
    }
  });

  // Thirty scans, and more until a swap has landed between a listing and an open.
  int read_errors = 0;
  for (int r = 0; r < 30 || (read_errors == 0 && r < 300); ++r) {
    const bool as_csv = r % 2 == 0;
    const RunResult run = run_quorvel(as_csv ? std::vector<std::string>{"race", "--format", "csv"}
                                             : std::vector<std::string>{"race", "--full"},
                                      {.cwd = tree.root(), .prefix = guarded()});
    SCOPED_TRACE("run " + std::to_string(r));
    ASSERT_EQ(run.signal, 0);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_THAT(run.out, Not(HasSubstr("SECRET")));
    if (!as_csv) continue;
    for (const std::string& row : lines_of(run.out)) {
      if (!row.starts_with("v")) continue;
      SCOPED_TRACE(row);
      const std::string rest = row.substr(5);  // after "v1NN,"
      if (rest.starts_with("file,")) {
        if (rest == "file,6,2,5,5,false,false,") continue;
        // Opened as a link (refused) or as a FIFO (not a regular file): counts stay 0.
        EXPECT_THAT(rest, ::testing::MatchesRegex(
                              "file,[0-9]+,0,0,0,false,false,read error: (not a regular file|Too "
                              "many levels of symbolic links \\(os error 40\\))"));
        ++read_errors;
      } else {
        // Listed as a link or a FIFO: never opened. Its size is whatever stood there
        // when its metadata was read.
        EXPECT_THAT(rest, ::testing::MatchesRegex("(symlink|other),[0-9]+,0,0,0,false,false,"));
      }
    }
  }
  stop = true;
  swapper.join();
  RecordProperty("read_errors_seen", read_errors);
  EXPECT_GT(read_errors, 0) << "no swap was ever caught between listing and reading";
}

TEST(HostileTreeE2E, AncestorSwappedForALinkWhileTheWalkIsDeepIsNeverReadThrough) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD("Wine shows a symbolic link as what it points to");
  // Deeper than the walker keeps listings open, so it must find its way back up to
  // directories it closed; a file at every level.
  constexpr int k_levels = 16;
  const TempTree tree;
  std::string real = "deep/a";
  std::string fake = "secret/a";
  for (int i = 0; i < k_levels; ++i) {
    tree.file(real + "/f" + std::to_string(i), "plain\n");
    tree.file(fake + "/f" + std::to_string(i), "SECRET\n");
    real += "/d";
    fake += "/d";
  }
  const std::string a = tree.path("deep/a");
  const std::string other = tree.path("deep/a_link");
  ASSERT_EQ(::symlink(tree.path("secret/a").c_str(), other.c_str()), 0);
  // Each exchange is atomic: "a" is always there, as the directory or as the link.
  std::atomic<bool> stop{false};
  std::atomic<int> exchanges{0};
  std::thread swapper([&] {
    while (!stop) {
      if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0)
        ++exchanges;
    }
  });
  int disturbed = 0;
  for (int r = 0; r < 40; ++r) {
    SCOPED_TRACE("run " + std::to_string(r));
    const RunResult run = run_quorvel({"deep", "--format", "text", "--full"},
                                      {.cwd = tree.root(), .prefix = guarded()});
    ASSERT_EQ(run.signal, 0);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, Not(HasSubstr("SECRET")));
    for (const std::string& l : lines_of(run.err))
      EXPECT_THAT(l, StartsWith("[quorvel] walk error: "));
    // A whole walk shows all sixteen files; one disturbed by the exchange shows fewer.
    std::size_t blocks = 0;
    for (std::size_t at = run.out.find("==== PATH"); at != std::string::npos;
         at = run.out.find("==== PATH", at + 1))
      ++blocks;
    if (blocks != k_levels || !run.err.empty()) ++disturbed;
  }
  stop = true;
  swapper.join();
  ASSERT_GT(exchanges, 0) << "the system cannot exchange names atomically";
  RecordProperty("disturbed_walks", disturbed);
}

// Removes a small tree below `dir` and makes it again, over and over.
void churn_directories(const TempTree& tree, const std::atomic<bool>& stop) {
  for (unsigned round = 0; !stop; ++round) {
    for (int k = 0; k < 20 && !stop; ++k) {
      const std::string d = tree.path("walk/d" + std::to_string(k));
      (void)::unlink((d + "/x/y/f").c_str());
      (void)::rmdir((d + "/x/y").c_str());
      (void)::rmdir((d + "/x").c_str());
      (void)::rmdir(d.c_str());
      (void)::mkdir(d.c_str(), 0755);
      (void)::mkdir((d + "/x").c_str(), 0755);
      (void)::mkdir((d + "/x/y").c_str(), 0755);
      const int fd = ::open((d + "/x/y/f").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) ::close(fd);
    }
  }
}

TEST(HostileTreeE2E, DirectoriesRemovedDuringTheWalkGiveWarningsAndTheScanGoesOn) {
  const TempTree tree;
  tree.dir("walk");
  std::atomic<bool> stop{false};
  std::thread churn([&] { churn_directories(tree, stop); });
  int warnings = 0;
  for (int r = 0; r < 30 || (warnings == 0 && r < 300); ++r) {
    SCOPED_TRACE("run " + std::to_string(r));
    const RunResult run =
        run_quorvel({"walk", "--format", "csv"}, {.cwd = tree.root(), .prefix = guarded()});
    ASSERT_EQ(run.signal, 0);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, StartsWith(std::string(k_csv_header) + ".,dir,"));
    for (const std::string& l : lines_of(run.err)) {
      // A directory gone before it was opened names itself; one gone while its listing
      // was read may give the bare error; one made again under its old name while another
      // thread still had to open it is another directory, and said to be.
      EXPECT_THAT(l, StartsWith("[quorvel] walk error: "));
      EXPECT_THAT(l, ::testing::AnyOf(HasSubstr("(os error "),
                                      ::testing::EndsWith(": directory changed during the walk")));
      ++warnings;
    }
  }
  stop = true;
  churn.join();
  RecordProperty("walk_warnings_seen", warnings);
  EXPECT_GT(warnings, 0) << "no directory ever vanished under the walk";
}

// Builds a chain of directories named "d" through handles (its path is far beyond
// PATH_MAX) ending in leaf.txt; returns each directory's own size, outermost first.
std::vector<std::uint64_t> make_chain(const std::string& root, int depth, const std::string& leaf) {
  std::vector<int> fds{::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  for (int i = 0; i < depth; ++i) {
    if (::mkdirat(fds.back(), "d", 0755) != 0) return {};
    const int next = ::openat(fds.back(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fds.back());
    fds.back() = next;
  }
  const int file = ::openat(fds.back(), "leaf.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (::write(file, leaf.data(), leaf.size()) != static_cast<ssize_t>(leaf.size())) return {};
  ::close(file);
  ::close(fds.back());
  // Sizes once the chain is complete, since a directory's size may follow its members.
  std::vector<std::uint64_t> sizes;
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < depth; ++i) {
    struct stat st {};
    ::fstatat(fd, "d", &st, AT_SYMLINK_NOFOLLOW);
    sizes.push_back(static_cast<std::uint64_t>(st.st_size));
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  ::close(fd);
  return sizes;
}

TEST(HostileTreeE2E, ChainTenThousandLevelsDeepScansAndRendersCompletely) {
  // Wine resolves every open relative to a directory through the directory's whole path,
  // so ten thousand levels would take hours there; two hundred still lead far past the
  // classic path limit and the walker's open listings.
  const int k_depth = windows_build() ? 200 : 10000;
  // On a disk, removing the chain alone takes seconds.
  const TempTree tree(TempTree::Place::memory);
  tree.dir("chain");
  const std::vector<std::uint64_t> sizes = make_chain(tree.path("chain"), k_depth, "hello\n");
  ASSERT_EQ(sizes.size(), static_cast<std::size_t>(k_depth));
  // Each report of the chain is hundreds of megabytes; the two runs go side by side. The
  // text report begins with the whole tree report, so it shows the drawing as well.
  const auto run_on_chain = [&](std::vector<std::string> args) {
    return std::async(std::launch::async, [&tree, args] {
      return run_quorvel(args, {.cwd = tree.root(), .prefix = guarded()});
    });
  };
  auto csv_run = run_on_chain({"chain", "--format", "csv"});
  auto text_run = run_on_chain({"chain", "--head", "1"});

  std::string csv_rows =
      k_csv_header + ".,dir," + directory_size(tree.path("chain")) + ",0,0,0,false,false,\n";
  std::string path;
  for (int i = 0; i < k_depth; ++i) {
    path += i == 0 ? "d" : "/d";
    const std::string size =
        windows_build() ? "0" : std::to_string(sizes[static_cast<std::size_t>(i)]);
    csv_rows += path + ",dir," + size + ",0,0,0,false,false,\n";
  }
  const std::string leaf = path + "/leaf.txt";
  csv_rows += leaf + ",file,6,2,5,5,false,false,\n";
  std::string drawn = "TREE\nchain\n.\n";
  std::string indent;
  for (int i = 0; i < k_depth; ++i) {
    drawn += indent + k_elbow + "d\n";
    indent += "    ";
  }
  drawn += indent + k_elbow + "leaf.txt (lines=2 chars=5)\n";
  const std::string files =
      "\nFILES\n" + file_block(leaf,
                               "bytes=6 lines=2 max_line_len=5 total_chars=5 binary=false "
                               "truncated=false",
                               "--- HEAD (1 lines) ---\nhello\n");

  const RunResult csv = csv_run.get();
  const RunResult text = text_run.get();
  for (const RunResult* run : {&csv, &text}) {
    EXPECT_EQ(run->signal, 0);
    EXPECT_EQ(run->exit_code, 0);
    EXPECT_EQ(run->err.substr(0, 500), "");
  }
  // The reports are too long to print where they differ; their sizes say a little.
  EXPECT_EQ(csv.out.size(), csv_rows.size());
  EXPECT_EQ(text.out.size(), drawn.size() + files.size());
  EXPECT_TRUE(csv.out == csv_rows) << "the CSV table of the chain differs";
  EXPECT_TRUE(text.out == drawn + files) << "the text report of the chain differs";
}

TEST(HostileTreeE2E, EmptyAndUnreadableObjectsAreReportedAndTheScanGoesOn) {
  const TempTree tree;
  const UnprivilegedUser user(tree.root());
  if (!user.available()) GTEST_SKIP() << user.reason();
  tree.dir("t/empty")
      .file("t/empty.txt", "")
      .dir("t/locked")
      .file("t/locked/inside.txt", "never seen")
      .file("t/locked.txt", "secret\n")
      .file("t/nosearch/inner.txt", "x")
      .dir("t/nosearch/sub");
  tree.chmod("t/locked.txt", 0).chmod("t/locked", 0).chmod("t/nosearch", 0644);
  const RunResult run = run_quorvel({"t", "--format", "csv"},
                                    user.options({.cwd = tree.root(), .prefix = guarded()}));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // A directory that may be listed but not entered: its members are named, nothing more.
  EXPECT_EQ(run.out, std::string(k_csv_header) + ".,dir," + size_of(tree.path("t")) +
                         ",0,0,0,false,false,\n"
                         "empty,dir," +
                         size_of(tree.path("t/empty")) +
                         ",0,0,0,false,false,\n"
                         "empty.txt,file,0,0,0,0,false,false,\n"
                         "locked,dir," +
                         size_of(tree.path("t/locked")) +
                         ",0,0,0,false,false,\n"
                         "locked.txt,file,7,0,0,0,false,false,read error: Permission denied (os "
                         "error 13)\n"
                         "nosearch,dir," +
                         size_of(tree.path("t/nosearch")) +
                         ",0,0,0,false,false,\n"
                         "nosearch/inner.txt,file,0,0,0,0,false,false,metadata unavailable\n"
                         "nosearch/sub,dir,0,0,0,0,false,false,metadata unavailable\n");
  // The order of the two warnings follows the order the system lists the root in.
  std::vector<std::string> warnings = lines_of(run.err);
  std::sort(warnings.begin(), warnings.end());
  EXPECT_THAT(warnings, ::testing::ElementsAre(
                            "[quorvel] walk error: IO error for operation on " +
                                tree.path("t/locked") + ": Permission denied (os error 13)",
                            "[quorvel] walk error: IO error for operation on " +
                                tree.path("t/nosearch/sub") + ": Permission denied (os error 13)"));
}

}  // namespace
}  // namespace quorvel::testing
