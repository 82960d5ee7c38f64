// The progress line of long scans and exports, watched on a pseudo-terminal: it shows up,
// makes way for walk warnings, and leaves the screen exactly as a run without it would,
// also when the run is interrupted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/open_watch.hpp"
#include "support/pty_run.hpp"
#include "support/run_quorvel.hpp"
#include "support/screen.hpp"
#include "support/target.hpp"
#include "support/temp_tree.hpp"
#include "support/test_db.hpp"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view k_scan_line = "\rquorvel: scanning: ";
constexpr std::string_view k_export_line = "\rquorvel: exporting: ";
constexpr std::string_view k_warning = "[quorvel] walk error: ";

// Words that take away what lets root list any directory, so that a mode-000 directory
// gives a walk warning; nothing when this process is not root, or nothing at all when
// the capabilities cannot be dropped here.
std::optional<std::vector<std::string>> unable_to_override_modes() {
  if (::geteuid() != 0) return std::vector<std::string>{};
  if (::access("/usr/bin/setpriv", X_OK) != 0) return std::nullopt;
  std::vector<std::string> prefix{"/usr/bin/setpriv", "--inh-caps=-all",
                                  "--bounding-set=-dac_override,-dac_read_search", "--"};
  const RunResult probe = run_quorvel({}, {.prefix = prefix, .program = "/bin/true"});
  if (probe.exit_code != 0) return std::nullopt;
  return prefix;
}

// Whether the bytes just before `at` blank out a line: a carriage return, spaces, and a
// carriage return.
bool blanked_before(const std::string& bytes, std::size_t at) {
  if (at < 2 || bytes[at - 1] != '\r') return false;
  std::size_t i = at - 1;
  while (i > 0 && bytes[i - 1] == ' ') --i;
  return i < at - 1 && i > 0 && bytes[i - 1] == '\r';
}

// Eight directories of links to one megabyte of text, each with a subdirectory that cannot
// be listed among them. The names differ from one directory to the next, so the locked one
// falls at another place in each listing: between the first walk warning and the last lie
// at least six directories' worth of reading.
class SlowScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto found = unable_to_override_modes();
    if (!found) GTEST_SKIP() << "root cannot drop the capabilities that list any directory";
    // On one CPU the walk moves at the pace of the reads, and its warnings come spread
    // over the scan; with workers it would list everything well ahead of them.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    std::size_t first_cpu = 0;
    if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0)
      while (first_cpu + 1 < CPU_SETSIZE && !CPU_ISSET(first_cpu, &cpus)) ++first_cpu;
    prefix_ = {"/usr/bin/taskset", "-c", std::to_string(first_cpu)};
    prefix_.insert(prefix_.end(), found->begin(), found->end());
    std::string text;
    while (text.size() < 1'000'000) text += "a line of text that the scan measures\n";
    tree_.file("text", text);
    for (int d = 0; d < k_dirs; ++d) {
      const std::string dir = "walked/d" + std::to_string(d);
      const std::string locked = dir + "/locked" + std::to_string(d);
      tree_.dir(dir);
      for (int i = 0; i < k_links; ++i) {
        // Made half-way, for file systems that list in the order of creation.
        if (i == k_links / 2) tree_.dir(locked).chmod(locked, 0);
        std::filesystem::create_hard_link(
            tree_.path("text"),
            tree_.path(dir + "/f" + std::to_string(d) + "_" + std::to_string(i)));
      }
    }
    expected_ = run_quorvel({tree_.path("walked")}, {.prefix = prefix_});
    ASSERT_EQ(expected_.exit_code, 0) << expected_.err;
  }

  static constexpr int k_dirs = 8;
  static constexpr int k_links = 32;

  TempTree tree_;
  std::vector<std::string> prefix_;
  RunResult expected_;  // the same run with pipes: today's bytes
};

// The threads of a process, counted while it is stopped.
std::size_t threads_of(int pid) {
  std::error_code error;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", error), end;
       !error && it != end; it.increment(error))
    ++count;
  return count;
}

TEST_F(SlowScanTest, ShowsItsCountsMakesWayForWarningsAndLeavesTheScreenAsToday) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD(
      "Wine's console draws the program's text on the terminal in its own way");
  ASSERT_THAT(expected_.err, HasSubstr(k_warning));
  EXPECT_THAT(expected_.err, Not(HasSubstr("\r")));

  // The first warning stops the scan for longer than the line waits to show up, so it
  // shows at the next step, well before the walk comes to the next locked directory:
  // however fast the machine reads, the later warnings fall while the line is up.
  std::size_t threads = 0;
  PtyRunOptions options{.env = {{"TERM", "xterm"}}, .prefix = prefix_};
  options.on_terminal_output = [&threads](const std::string& terminal, int pid) {
    if (threads != 0 || terminal.find(k_warning) == std::string::npos) return;
    ::kill(pid, SIGSTOP);
    threads = threads_of(pid);
    std::this_thread::sleep_for(700ms);  // the line waits half a second
    ::kill(pid, SIGCONT);
  };
  const PtyRunResult run = run_quorvel_on_terminal({tree_.path("walked")}, options);
  ASSERT_EQ(run.exit_code, 0) << run.terminal;
  EXPECT_EQ(screen_lines(run.terminal), screen_lines(expected_.err + expected_.out));
  const std::string scattered_reason = "taskset did not keep the scan on one thread here (" +
                                       std::to_string(threads) +
                                       " threads), so the walk ran ahead of the reads";
  const std::size_t first_line = run.terminal.find(k_scan_line);
  if (first_line == std::string::npos && threads > 1) GTEST_SKIP() << scattered_reason;
  ASSERT_NE(first_line, std::string::npos) << "no progress line";

  const std::string& bytes = run.terminal;
  int warnings_while_shown = 0;
  for (std::size_t at = bytes.find(k_warning, first_line); at != std::string::npos;
       at = bytes.find(k_warning, at + 1)) {
    SCOPED_TRACE(bytes.substr(at, bytes.find('\n', at) - at));
    ++warnings_while_shown;
    EXPECT_TRUE(blanked_before(bytes, at));
    EXPECT_EQ(bytes.compare(bytes.find('\n', at) + 1, k_scan_line.size(), k_scan_line), 0)
        << "not drawn again below the warning";
  }
  if (warnings_while_shown == 0 && threads > 1) GTEST_SKIP() << scattered_reason;
  EXPECT_GT(warnings_while_shown, 0) << "threads: " << threads;
  // The tree follows a blanked-out line.
  const std::size_t tree = bytes.find("TREE\n");
  ASSERT_NE(tree, std::string::npos);
  EXPECT_TRUE(blanked_before(bytes, tree));
  EXPECT_EQ(bytes.substr(tree), expected_.out);
}

// Another connection holds the write lock for a while, so an export waits for it before
// its first row: long enough for the progress line, the same way every time.
class HeldWriteLock {
 public:
  HeldWriteLock(const std::string& db, std::chrono::milliseconds hold) : db_(db) {
    db_.exec("BEGIN IMMEDIATE");
    releaser_ = std::thread([this, hold] {
      std::this_thread::sleep_for(hold);
      db_.exec("COMMIT");
    });
  }
  HeldWriteLock(const HeldWriteLock&) = delete;
  HeldWriteLock& operator=(const HeldWriteLock&) = delete;
  ~HeldWriteLock() { releaser_.join(); }

 private:
  TestDb db_;
  std::thread releaser_;
};

class SlowExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 30; ++i) tree_.file("proj/f" + std::to_string(i), "x\n");
    db_ = tree_.path("runs.db");
    // The tables are in place before the lock is taken.
    const RunResult first =
        run_quorvel({"proj", "--format", "sqlite", "--db", db_}, {.cwd = tree_.root()});
    ASSERT_EQ(first.exit_code, 0) << first.err;
  }

  PtyRunResult export_while_locked(PtyRunOptions options) {
    const HeldWriteLock lock(db_, 1500ms);
    return run_quorvel_on_terminal({tree_.path("proj"), "--format", "sqlite", "--db", db_},
                                   options);
  }

  TempTree tree_;
  std::string db_;
};

TEST_F(SlowExportTest, ShowsTheRowsWrittenOfTheTotalAndLeavesTheSummaryAlone) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD(
      "Wine's console draws the program's text on the terminal in its own way");
  const PtyRunResult run = export_while_locked({.env = {{"TERM", "xterm"}}});
  ASSERT_EQ(run.exit_code, 0) << run.terminal;
  const std::size_t line = run.terminal.find(k_export_line);
  ASSERT_NE(line, std::string::npos) << run.terminal;
  EXPECT_THAT(run.terminal.substr(line), HasSubstr(" of 31 rows"));
  const std::string summary = "quorvel summary\nroot: " + tree_.path("proj") +
                              "\nentries: 31 (dirs=1, files=30, binary_files=0)\n";
  const std::size_t at = run.terminal.find("quorvel summary\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_TRUE(blanked_before(run.terminal, at));
  EXPECT_EQ(run.terminal.substr(at), summary);
  EXPECT_EQ(screen_lines(run.terminal), screen_lines(summary));
}

TEST_F(SlowExportTest, NoLineWhereStandardErrorIsNoTerminalOrTheTerminalIsDumb) {
  const std::string summary = "quorvel summary\nroot: " + tree_.path("proj") +
                              "\nentries: 31 (dirs=1, files=30, binary_files=0)\n";
  {
    SCOPED_TRACE("standard error a pipe, standard output the terminal");
    const PtyRunResult run =
        export_while_locked({.env = {{"TERM", "xterm"}}, .stderr_on_terminal = false});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.terminal, summary);
  }
  {
    SCOPED_TRACE("TERM=dumb");
    const PtyRunResult run = export_while_locked({.env = {{"TERM", "dumb"}}});
    ASSERT_EQ(run.exit_code, 0) << run.terminal;
    EXPECT_EQ(run.terminal, summary);
  }
}

// Ctrl-C, kill and a hang-up while the line is up: the line goes, and the process still
// dies by the signal, as a shell or a supervisor expects.
TEST_F(SlowExportTest, AnInterruptBlanksTheLineAndStillEndsTheProcessBySignal) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD(
      "Wine's console draws the program's text on the terminal in its own way");
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal_number));
    bool sent = false;
    PtyRunOptions options{.env = {{"TERM", "xterm"}}};
    options.on_terminal_output = [&sent, signal_number](const std::string& terminal, int pid) {
      if (sent || terminal.find(k_export_line) == std::string::npos) return;
      ::kill(pid, signal_number);
      sent = true;
    };
    const PtyRunResult run = export_while_locked(options);
    ASSERT_TRUE(sent) << "the line never showed: " << run.terminal;
    EXPECT_EQ(run.signal, signal_number) << run.terminal;
    EXPECT_EQ(run.exit_code, -1);
    EXPECT_THAT(screen_lines(run.terminal), ::testing::IsEmpty()) << run.terminal;
    EXPECT_TRUE(blanked_before(run.terminal, run.terminal.size())) << run.terminal;
  }
}

TEST_F(SlowExportTest, AnInterruptWithStandardErrorNoTerminalChangesNothing) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD(
      "Wine's console draws the program's text on the terminal in its own way");
  const HeldWriteLock lock(db_, 1500ms);
  OpenWatch opens(db_);
  std::atomic<int> child{0};
  bool interrupted = false;
  std::thread interrupter([&] {
    // Once the program has the database open it waits for the lock, well past the time
    // the line would show up on a terminal.
    if (!opens.wait_for_open(60s)) return;
    std::this_thread::sleep_for(700ms);
    if (const int pid = child.load(); pid > 0) interrupted = ::kill(pid, SIGINT) == 0;
  });
  PtyRunOptions options{.env = {{"TERM", "xterm"}}, .stderr_on_terminal = false};
  options.on_started = [&child](int pid) { child.store(pid); };
  const PtyRunResult run =
      run_quorvel_on_terminal({tree_.path("proj"), "--format", "sqlite", "--db", db_}, options);
  interrupter.join();
  ASSERT_TRUE(interrupted) << "the program never opened the database, or ended first";
  EXPECT_EQ(run.signal, SIGINT);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.terminal, "");
}

}  // namespace
}  // namespace quorvel::testing
