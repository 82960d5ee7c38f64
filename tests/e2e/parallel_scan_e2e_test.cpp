// The scan reads files on every CPU it may use, and nothing but the time may show it: one
// CPU and all of them give the same bytes, and a tree that changes under many readers at
// once never hangs the scan, crashes it or gets read through a link.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/cpus.hpp"
#include "support/files.hpp"
#include "support/run_quorvel.hpp"
#include "support/target.hpp"
#include "support/temp_tree.hpp"
#include "support/test_db.hpp"
#include "support/unprivileged.hpp"

namespace quorvel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A chain of `levels` directories named "dir", with a small file every 100 levels and at
// the bottom. Made through handles, since its paths are longer than the system allows.
void make_chain(const std::string& top, int levels) {
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int level = 1; level <= levels; ++level) {
    ASSERT_EQ(::mkdirat(fd, "dir", 0755), 0);
    const int child = ::openat(fd, "dir", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(child, 0);
    fd = child;
    if (level % 100 == 0 || level == levels) {
      const int file = ::openat(fd, "level.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      ASSERT_GE(file, 0);
      const std::string text = "level " + std::to_string(level) + "\n";
      ASSERT_EQ(::write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      ::close(file);
    }
  }
  ::close(fd);
}

// Deep enough to lead past the system's limit on a path's length: 4,096 bytes here, 260
// characters on Windows. Wine opens an object relative to a directory by looking up every
// component of the directory's whole path, a few stat calls each, so each level of a
// chain costs it as much as the chain is deep: 1,200 levels took it minutes a run.
int chain_levels() {
  return windows_build() ? 100 : 1200;
}

// Every kind of object that can trouble a scan, and enough files in enough directories
// that many batches are out at once. `locked` adds what only an unprivileged user is
// refused.
void make_hostile_tree(const TempTree& tree, bool locked) {
  for (int d = 0; d < 12; ++d) {
    for (int f = 0; f < 40; ++f) {
      const std::string name = "t/src/m" + std::to_string(d) + "/f" + std::to_string(f);
      std::string body;
      for (int l = 0; l <= (d * 40 + f) % 9; ++l) body += "line " + std::to_string(l) + "\r\n";
      if (f % 13 == 0)
        body = std::string(
                   "\x7F"
                   "ELF\0\0\x01",
                   7) +
               body;
      if (f % 17 == 0) body += "caf\xE9 \xC3\xA9\n";
      tree.file(name + ".txt", body);
    }
  }
  tree.file("t/empty.txt", "")
      .dir("t/empty")
      .file("t/bad\xFFname", "bad\n")
      .file("t/line\nfeed", "x\ny")
      .file("t/back\\slash", "back")
      .file("t/" + std::string(255, 'n'), "long\n")
      .file("t/.hidden/inside.txt", "hidden\n")
      .file("t/.env", "SECRET=1\n")
      .fifo("t/pipe")
      .fifo("t/src/m3/pipe");
  // Wine shows a symbolic link as what it points to, so there a link to the tree's own
  // top is a directory again at every level, as deep as the system lets the path grow.
  if (!windows_build()) {
    tree.symlink("t/link_to_dir", "src")
        .symlink("t/link_to_file", "src/m0/f1.txt")
        .symlink("t/dangling", "nowhere")
        .symlink("t/loop", ".");
  }
  tree.dir("t/chain");
  make_chain(tree.path("t/chain"), chain_levels());
  if (locked) {
    tree.file("t/locked.txt", "secret\n")
        .file("t/locked/inside.txt", "never seen\n")
        .file("t/nosearch/inner.txt", "x\n")
        .dir("t/nosearch/sub");
    tree.chmod("t/locked.txt", 0).chmod("t/locked", 0).chmod("t/nosearch", 0644);
  }
}

const std::vector<std::vector<std::string>> k_command_lines = {
    {"t"},
    {"t", "--all"},
    {"t", "--all", "--full"},
    {"t", "--head", "2", "--tail", "1"},
    {"t", "--format", "csv", "--all"},
    {"t", "--format", "csv", "--max-bytes", "7"},
    {"t", "--format", "csv", "--depth", "2"},
};

// The rows of both tables, without the one column that must differ between two runs.
std::vector<std::string> database_rows(const std::string& path) {
  const TestDb db(path);
  std::vector<std::string> rows =
      db.rows("SELECT id, root_path, include_hidden, depth FROM runs ORDER BY id");
  for (std::string& row : db.rows("SELECT * FROM entries ORDER BY id")) rows.push_back(row);
  return rows;
}

// A directory anyone may write, in memory where the system has a memory file system:
// every row is a transaction of its own, and on a disk each one waits for a sync.
class DatabaseDir {
 public:
  DatabaseDir() {
    std::string templ = std::string(::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp") +
                        "/quorvel-db-XXXXXX";
    if (::mkdtemp(templ.data()) != nullptr && ::chmod(templ.c_str(), 0777) == 0) path_ = templ;
  }
  DatabaseDir(const DatabaseDir&) = delete;
  DatabaseDir& operator=(const DatabaseDir&) = delete;
  ~DatabaseDir() {
    if (!path_.empty()) remove_tree(path_);
  }
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(ParallelScanE2E, OneCpuAndEveryCpuGiveTheSameBytesAndRows) {
  std::size_t first_cpu = 0;
  if (usable_cpus(&first_cpu) < 2) GTEST_SKIP() << "one CPU only: both runs would be alike";
  const TempTree tree;
  const UnprivilegedUser user(tree.root());
  make_hostile_tree(tree, user.available());
  const DatabaseDir databases;
  ASSERT_FALSE(databases.path().empty());
  // Without an unprivileged user the tree has nothing locked, and root runs it.
  const auto as_user = [&](RunOptions base) {
    return user.available() ? user.options(base) : base;
  };
  const RunOptions pinned =
      as_user({.cwd = tree.root(),
               .prefix = guarded({"/usr/bin/taskset", "-c", std::to_string(first_cpu)})});
  const RunOptions unpinned = as_user({.cwd = tree.root(), .prefix = guarded()});

  // Under Wine every run takes seconds: there, one command line of each kind.
  std::vector<std::vector<std::string>> command_lines =
      windows_build()
          ? std::vector<std::vector<std::string>>{k_command_lines[2], k_command_lines[4]}
          : k_command_lines;
  command_lines.push_back({"t", "--all", "--format", "sqlite", "--db", "DB"});
  for (const auto& args : command_lines) {
    SCOPED_TRACE(::testing::PrintToString(args));
    RunResult runs[2];
    std::string db_paths[2];
    for (int i = 0; i < 2; ++i) {
      std::vector<std::string> words = args;
      db_paths[i] = databases.path() + "/run" + std::to_string(i) + ".db";
      for (std::string& w : words)
        if (w == "DB") w = db_paths[i];
      runs[i] = run_quorvel(words, i == 0 ? pinned : unpinned);
    }
    EXPECT_EQ(runs[0].exit_code, runs[1].exit_code);
    EXPECT_TRUE(runs[0].out == runs[1].out) << "standard output differs";
    EXPECT_TRUE(runs[0].err == runs[1].err) << runs[0].err << "\n---\n" << runs[1].err;
    EXPECT_EQ(runs[0].exit_code, 0) << runs[0].err;
    if (args.back() == "DB") {
      const std::vector<std::string> rows = database_rows(db_paths[0]);
      EXPECT_GT(rows.size(), 500u);
      EXPECT_TRUE(rows == database_rows(db_paths[1])) << "the databases differ";
    }
  }
  // The runs saw what they should: the chain's bottom, and the refusals where there are.
  const RunResult csv = run_quorvel({"t", "--format", "csv"}, unpinned);
  const std::string bottom = "level " + std::to_string(chain_levels()) + "\n";
  EXPECT_THAT(csv.out, HasSubstr("/dir/level.txt,file," + std::to_string(bottom.size()) + ",2," +
                                 std::to_string(bottom.size() - 1) + "," +
                                 std::to_string(bottom.size() - 1) + ",false,false,\n"));
  if (user.available()) {
    EXPECT_THAT(csv.out, HasSubstr("locked.txt,file,7,0,0,0,false,false,read error: "));
    EXPECT_THAT(csv.err, HasSubstr(tree.path("t/locked") + ": Permission denied"));
  }
}

TEST(ParallelScanE2E, ThreadsRefusedByTheSystemLeaveTheOneThreadScan) {
  if (usable_cpus() < 2) GTEST_SKIP() << "one CPU only: no threads are asked for";
  const TempTree tree;
  for (int f = 0; f < 200; ++f)
    tree.file("t/d" + std::to_string(f % 7) + "/f" + std::to_string(f), "a\nb\n");
  // A process limit binds only a user without privileges.
  const UnprivilegedUser user(tree.root());
  if (!user.available()) GTEST_SKIP() << user.reason();
  const RunOptions normal_options = user.options({.cwd = tree.root(), .prefix = guarded()});
  const RunResult normal = run_quorvel({"t", "--format", "csv"}, normal_options);
  // One process and no thread beside it, set after privileges are dropped, so that the
  // limit binds the program and not the dropping.
  RunOptions limited = normal_options;
  const std::string program = limited.program.empty() ? quorvel_binary() : limited.program;
  limited.program = "/usr/bin/prlimit";
  // The leak checker of a sanitized build needs a thread of its own at exit.
  limited.env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
  const RunResult refused =
      run_quorvel({"--nproc=1:1", "--", program, "t", "--format", "csv"}, limited);
  ASSERT_EQ(normal.exit_code, 0) << normal.err;
  EXPECT_EQ(refused.exit_code, 0) << refused.err;
  EXPECT_EQ(refused.err, "");
  EXPECT_TRUE(refused.out == normal.out) << refused.out;
}

// Every directory of a chain holds a file, so each file of a batch keeps a handle of its
// own open: with few descriptors the walk must wait for the workers instead of running out.
TEST(ParallelScanE2E, ALowDescriptorLimitGivesTheSameBytes) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD("Windows has no limit on open descriptors to lower");
  std::size_t first_cpu = 0;
  if (usable_cpus(&first_cpu) < 2) GTEST_SKIP() << "one CPU only: no workers hold handles";
  const TempTree tree;
  tree.dir("t");
  int fd = ::open(tree.path("t").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < 400; ++level) {
    const int file = ::openat(fd, "f.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    const std::string text(static_cast<std::size_t>(level % 50), '\n');
    ASSERT_EQ(::write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(file);
    for (int sibling = 0; sibling < 2; ++sibling) {
      const std::string name = "s" + std::to_string(sibling);
      ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
      const int dir = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(dir, 0);
      const int leaf = ::openat(dir, "leaf", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ::close(leaf);
      ::close(dir);
    }
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
    const int child = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(child, 0);
    fd = child;
  }
  ::close(fd);
  const RunResult expected =
      run_quorvel({"t", "--format", "csv"},
                  {.cwd = tree.root(),
                   .prefix = guarded({"/usr/bin/taskset", "-c", std::to_string(first_cpu)})});
  ASSERT_EQ(expected.exit_code, 0) << expected.err;
  ASSERT_EQ(expected.err, "");
  for (const char* limit :
       {"--nofile=16:16", "--nofile=32:32", "--nofile=64:64", "--nofile=256:256"}) {
    SCOPED_TRACE(limit);
    const RunResult run =
        run_quorvel({"t", "--format", "csv"},
                    {.cwd = tree.root(), .prefix = guarded({"/usr/bin/prlimit", limit, "--"})});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out == expected.out) << "the output differs";
  }
}

// Turns files into links to a marker outside the tree, into FIFOs and back, and removes
// whole directories and makes them again, as fast as it can until told to stop.
class Churn {
 public:
  static constexpr int k_dirs = 16;
  static constexpr int k_files = 40;

  explicit Churn(const TempTree& tree) : tree_(tree) {
    tree.dir("t");
    for (int d = 0; d < k_dirs; ++d) fill(d);
    thread_ = std::thread([this] { run(); });
  }
  ~Churn() {
    stop_ = true;
    thread_.join();
  }
  [[nodiscard]] unsigned long changes() const { return changes_; }

 private:
  std::string dir(int d) const { return tree_.path("t/d" + std::to_string(d)); }
  std::string file(int d, int f) const { return dir(d) + "/f" + std::to_string(f) + ".txt"; }

  void fill(int d) const {
    (void)::mkdir(dir(d).c_str(), 0755);
    for (int f = 0; f < k_files; ++f) write_plain(file(d, f));
  }
  static void write_plain(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!::write(fd, "a\nb\n", 4);
    ::close(fd);
  }

  // A directory of the churn holds only files, links and FIFOs, so removing it takes no
  // process of its own, which would slow the churn down under load.
  static void remove_flat_dir(const std::string& path) {
    for (const std::string& name : names_in(path)) (void)::unlink((path + "/" + name).c_str());
    (void)::rmdir(path.c_str());
  }

  void run() {
    std::mt19937 random(20261221);
    const std::string staged = tree_.path("stage");
    const std::string marker = tree_.path("outside/marker.txt");
    while (!stop_) {
      const int d = static_cast<int>(random() % k_dirs);
      const int f = static_cast<int>(random() % k_files);
      switch (random() % 8) {
        case 0:
        case 1:
          (void)::symlink(marker.c_str(), staged.c_str());
          (void)::rename(staged.c_str(), file(d, f).c_str());
          break;
        case 2:
        case 3:
          (void)::mkfifo(staged.c_str(), 0644);
          (void)::rename(staged.c_str(), file(d, f).c_str());
          break;
        case 4:
        case 5:
        case 6:
          write_plain(staged);
          (void)::rename(staged.c_str(), file(d, f).c_str());
          break;
        default:
          remove_flat_dir(dir(d));
          fill(d);
      }
      ++changes_;
    }
  }

  const TempTree& tree_;
  std::atomic<bool> stop_{false};
  std::atomic<unsigned long> changes_{0};
  std::thread thread_;
};

TEST(ParallelScanE2E, TreeChurnedDuringRepeatedScansNeverHangsCrashesOrIsReadThroughALink) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD("Wine shows a symbolic link as what it points to");
  const TempTree tree;
  // A marker no tree file matches: 4321 line feeds, so 4322 lines.
  tree.file("outside/marker.txt", std::string(4321, '\n').insert(0, "MARKER"));
  const auto started = std::chrono::steady_clock::now();
  int scans = 0;
  {
    const Churn churn(tree);
    // A few seconds of scans, each one killed if it takes longer than a healthy one could.
    const std::vector<std::string> watchdog{"/usr/bin/timeout", "-s", "KILL", "30"};
    // At least a few seconds and enough changes, however slow a loaded machine makes them.
    const auto enough = [&] {
      const auto spent = std::chrono::steady_clock::now() - started;
      if (spent > std::chrono::seconds(20)) return true;
      return scans >= 6 && spent > std::chrono::seconds(3) && churn.changes() >= 200;
    };
    while (!enough()) {
      const int kind = scans % 3;
      const std::vector<std::string> args = kind == 0
                                                ? std::vector<std::string>{"t", "--format", "csv"}
                                            : kind == 1 ? std::vector<std::string>{"t", "--full"}
                                                        : std::vector<std::string>{"t"};
      const RunResult run = run_quorvel(args, {.cwd = tree.root(), .prefix = watchdog});
      SCOPED_TRACE("scan " + std::to_string(scans));
      ASSERT_EQ(run.signal, 0) << "the scan was killed or crashed";
      ASSERT_EQ(run.exit_code, 0) << run.err;
      for (const std::string& line : lines_of(run.err))
        EXPECT_THAT(line, ::testing::StartsWith("[quorvel] walk error: "));
      EXPECT_THAT(run.out, Not(HasSubstr("MARKER")));
      EXPECT_THAT(run.out, Not(HasSubstr("4322")));
      ++scans;
    }
    EXPECT_GE(churn.changes(), 200u) << "the tree hardly changed during the scans";
  }
  RecordProperty("scans", scans);
}

}  // namespace
}  // namespace quorvel::testing
