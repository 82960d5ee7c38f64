#include "scan/walk.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os_error.hpp"
#include "platform/path.hpp"
#include "scan/sort.hpp"
#include "support/temp_tree.hpp"
#include "util/parallel.hpp"

namespace quorvel::scan {
namespace {

constexpr std::uint64_t k_unlimited = std::numeric_limits<std::uint64_t>::max();

// The real system, except that chosen calls fail; everything it is told is by name, as
// the test made the tree, and it may be called from any thread.
class FaultySystem : public WalkSystem {
 public:
  std::vector<std::string> unopenable;   // directories that cannot be opened
  std::vector<std::string> unlistable;   // directories whose listing fails at once
  std::vector<std::string> no_identity;  // directories whose identity cannot be read
  bool every_identity_unreadable = false;
  std::optional<util::Error> reopen_failure;
  std::string out_of_memory_at;  // opening this directory runs out of memory
  // Called when a directory of this name is opened, before it is.
  std::string hook_at;
  std::function<void()> hook;

  std::atomic<std::size_t> identity_failures{0};
  std::atomic<std::size_t> reopens{0};

  util::Result<platform::FileIdentity> identity_of(const platform::Handle& dir) override {
    auto identity = WalkSystem::identity_of(dir);
    bool fail = every_identity_unreadable;
    for (const std::string& path : no_identity) {
      auto meta = platform::metadata(platform::from_text(path));
      if (identity && meta && meta->identity == *identity) fail = true;
    }
    if (!fail) return identity;
    ++identity_failures;
    return platform::io_error("identity withheld");
  }

  util::Result<platform::Handle> open_directory_at(const platform::Handle& dir,
                                                   platform::NativeStringView name) override {
    const std::string text = platform::to_text(name);
    if (text == out_of_memory_at) throw std::bad_alloc();
    if (text == hook_at && hook) hook();
    if (std::find(unopenable.begin(), unopenable.end(), text) != unopenable.end())
      return platform::io_error("refused");
    auto opened = WalkSystem::open_directory_at(dir, name);
    if (opened && std::find(unlistable.begin(), unlistable.end(), text) != unlistable.end()) {
      const std::lock_guard lock(mutex_);
      if (auto id = platform::identity_of(*opened)) unlistable_ids_.push_back(*id);
    }
    return opened;
  }

  util::Result<bool> next_member(platform::DirectoryListing& listing,
                                 platform::DirectoryListing::Member& member) override {
    if (auto id = platform::identity_of(listing.directory())) {
      const std::lock_guard lock(mutex_);
      if (std::find(unlistable_ids_.begin(), unlistable_ids_.end(), *id) != unlistable_ids_.end())
        return platform::io_error("listing refused");
    }
    return WalkSystem::next_member(listing, member);
  }

  util::Result<platform::Handle> reopen_ancestor(const platform::Handle* descendant,
                                                 std::size_t levels,
                                                 const platform::NativeString& path,
                                                 const platform::FileIdentity& identity) override {
    ++reopens;
    if (reopen_failure) return *reopen_failure;
    return WalkSystem::reopen_ancestor(descendant, levels, path, identity);
  }

  util::Result<platform::Handle> reopen_member(const platform::Handle& parent,
                                               platform::NativeStringView name,
                                               const platform::FileIdentity& identity) override {
    ++reopens;
    if (reopen_failure) return *reopen_failure;
    return WalkSystem::reopen_member(parent, name, identity);
  }

 private:
  std::mutex mutex_;
  std::vector<platform::FileIdentity> unlistable_ids_;
};

// What a walk gave: its entries in order, each as path and kind (with its error), and
// its warnings as written.
struct Seen {
  std::vector<std::string> entries;
  std::vector<std::string> warnings;
  std::size_t most_open = 0;
};

Seen walk_all(const std::string& root, std::uint64_t max_depth, std::size_t threads = 1,
              WalkSystem& system = WalkSystem::real(), std::size_t handles = 10) {
  WalkSettings settings;
  settings.root = platform::from_text(root);
  settings.max_depth = max_depth;
  settings.parts = ScanParts{.abs_paths = false, .content = false, .tree_index = false};
  settings.directory_handles = handles;
  settings.system = &system;
  Seen seen;
  settings.warn = [&seen](std::string_view text) { seen.warnings.emplace_back(text); };
  util::ThreadPool pool(threads, std::size_t{1} << 20, false);
  Walked walked = walk(settings, pool);
  seen.most_open = walked.most_open_handles;
  const EntryList sorted = sort_walked(std::move(walked), pool);
  for (const Entry& e : sorted) {
    std::string line = e.rel_path + ":" + std::string(kind_name(e));
    if (e.error) line += ":" + *e.error;
    if (e.is_file) line += ":" + std::to_string(e.size_bytes);
    seen.entries.push_back(std::move(line));
  }
  return seen;
}

// A chain of `levels` directories d0/d1/..., each holding the files f1 and f2, and, where
// `sides`, a directory "side" with a file in it, listed after the chain goes on below:
// the walk must come back up to each level after going deep below it.
std::vector<std::string> make_chain(const testing::TempTree& tree, int levels, bool sides) {
  std::vector<std::string> dirs;
  std::string dir;
  for (int level = 0; level < levels; ++level) {
    dir += (level == 0 ? "" : "/") + std::string("d") + std::to_string(level);
    tree.dir(dir).file(dir + "/f1", "one\n").file(dir + "/f2", "");
    if (sides) tree.file(dir + "/side/s", "x");
    dirs.push_back(dir);
  }
  return dirs;
}

TEST(WalkTest, GivesTheOneThreadWalkOnAnyNumberOfThreads) {
  // Wide and deep at once: a long directory (its files in batches), directories that
  // cannot be opened or listed at several depths, a chain with a side directory at every
  // level, deep enough that one thread gives up handles and takes them up again, and
  // names whose paths are equal as text (a backslash, invalid UTF-8), whose order is the
  // walk's alone.
  const testing::TempTree tree;
  for (std::size_t f = 0; f < 300; ++f) tree.file("long/r" + std::to_string(f), "x\n");
  for (int d = 0; d < 12; ++d) {
    const std::string dir = "w" + std::to_string(d);
    tree.file(dir + "/a", "").file(dir + "/sub/b", "").file(dir + "/sub/deeper/c", "");
    if (d % 4 == 1) tree.dir(dir + "/shut").dir(dir + "/sub/shut").file(dir + "/mute/x", "");
  }
  make_chain(tree, 14, true);
  tree.file("t\\u", "file").file("t/u", "member").file("x\xFF", "a").file("x\xFE", "b");
  tree.file("t/u2\xFF", "c").file("t/u2\xFE", "d");
  FaultySystem one_system;
  one_system.unopenable = {"shut"};
  one_system.unlistable = {"mute"};
  for (const std::uint64_t depth : {k_unlimited, std::uint64_t{2}, std::uint64_t{3}}) {
    SCOPED_TRACE(depth);
    const Seen expected = walk_all(tree.root(), depth, 1, one_system);
    if (depth == k_unlimited) {
      EXPECT_GT(one_system.reopens, 0u) << "the chain never made the walk give up a handle";
      EXPECT_THAT(expected.warnings, ::testing::Contains("IO error for operation on " +
                                                         tree.path("w5/sub/shut") + ": refused"));
      EXPECT_THAT(expected.warnings, ::testing::Contains("listing refused"));
      EXPECT_THAT(expected.entries, ::testing::Contains("t/u:file:4"));
      EXPECT_THAT(expected.entries, ::testing::Contains("t/u:file:6"));
    }
    EXPECT_LE(expected.most_open, 10u);
    for (const std::size_t threads : {2u, 3u, 7u, 16u}) {
      SCOPED_TRACE(threads);
      // A few rounds, for schedules to differ.
      for (int round = 0; round < 3; ++round) {
        FaultySystem system;
        system.unopenable = {"shut"};
        system.unlistable = {"mute"};
        const Seen seen = walk_all(tree.root(), depth, threads, system, 4 * threads);
        EXPECT_EQ(seen.entries, expected.entries);
        EXPECT_EQ(seen.warnings, expected.warnings);
      }
    }
  }
}

TEST(WalkTest, OneThreadKeepsAtMostTenListingsOpenAndLosesNothing) {
  const testing::TempTree tree;
  make_chain(tree, 25, true);
  FaultySystem system;
  const Seen seen = walk_all(tree.root(), k_unlimited, 1, system);
  EXPECT_EQ(seen.most_open, 10u);
  EXPECT_GT(system.reopens, 0u);
  EXPECT_TRUE(seen.warnings.empty());
  EXPECT_EQ(seen.entries.size(), 1u + 25u * 5u);
  // The same with a budget far from tight: nothing is given up.
  FaultySystem roomy;
  const Seen again = walk_all(tree.root(), k_unlimited, 1, roomy, 1000);
  EXPECT_EQ(roomy.reopens, 0u);
  EXPECT_EQ(again.entries, seen.entries);
}

TEST(WalkTest, DirectoryRenamedAboveTheWalkIsStillFinished) {
  // Deep below "top" the walk has given top's handle up; top is renamed then, and the
  // walk still comes back to the directory left to list in it, through "..".
  const testing::TempTree tree;
  std::string dir = "top";
  for (int level = 0; level < 12; ++level) dir += "/n";
  tree.dir(dir);
  // Several beside the chain, so that some come after it in the listing, whatever order
  // the file system lists them in.
  std::vector<std::string> late;
  for (int i = 0; i < 10; ++i) {
    late.push_back("top/late" + std::to_string(i) + "/x:file:0");
    late.push_back("top/n/late" + std::to_string(i) + "/y:file:0");
    tree.file("top/late" + std::to_string(i) + "/x", "")
        .file("top/n/late" + std::to_string(i) + "/y", "");
  }
  FaultySystem system;
  system.hook_at = "n";
  int opened = 0;
  bool renamed = false;
  system.hook = [&] {
    if (++opened == 12 && !renamed)
      renamed = std::rename(tree.path("top").c_str(), tree.path("moved").c_str()) == 0;
  };
  // Few handles, so that top's is given up while the walk is deep below it.
  const Seen seen = walk_all(tree.root(), k_unlimited, 1, system, 3);
  EXPECT_TRUE(renamed);
  EXPECT_GT(system.reopens, 0u);
  EXPECT_TRUE(seen.warnings.empty()) << seen.warnings.front();
  EXPECT_THAT(seen.entries, ::testing::IsSupersetOf(late));
}

TEST(WalkTest, ADirectoryWhoseIdentityCannotBeReadKeepsItsHandle) {
  // Reopening d0 later could not be checked, so it is never given up; others are in its
  // stead, and the walk stays within its bound and loses nothing.
  const testing::TempTree tree;
  make_chain(tree, 15, true);
  FaultySystem system;
  system.no_identity = {tree.path("d0")};
  const Seen seen = walk_all(tree.root(), k_unlimited, 1, system);
  FaultySystem plain;
  const Seen expected = walk_all(tree.root(), k_unlimited, 1, plain, 1000);
  EXPECT_GT(system.identity_failures, 0u);
  EXPECT_GT(system.reopens, 0u);
  EXPECT_LE(seen.most_open, 10u);
  EXPECT_EQ(seen.entries, expected.entries);
}

TEST(WalkTest, NoReadableIdentityMeansNoDirectoryIsGivenUp) {
  const testing::TempTree tree;
  make_chain(tree, 13, true);
  FaultySystem system;
  system.every_identity_unreadable = true;
  const Seen seen = walk_all(tree.root(), k_unlimited, 1, system);
  FaultySystem plain;
  const Seen expected = walk_all(tree.root(), k_unlimited, 1, plain, 1000);
  EXPECT_EQ(system.reopens, 0u);
  EXPECT_GT(seen.most_open, 10u);  // a bound only such faults pass
  EXPECT_EQ(seen.entries, expected.entries);
}

TEST(WalkTest, AParentThatCannotBeReopenedIsReportedOnceWithItsFirstCause) {
  // Twelve levels, each with a side directory listed after the walk came back up: the
  // levels given up cannot be opened again, and their side directories stay unlisted.
  const testing::TempTree tree;
  const std::vector<std::string> dirs = make_chain(tree, 12, true);
  FaultySystem system;
  system.reopen_failure = util::Error("fallback cause").wrap("first cause");
  const Seen seen = walk_all(tree.root(), k_unlimited, 1, system);
  ASSERT_FALSE(seen.warnings.empty());
  std::size_t lost = 0;
  for (const std::string& w : seen.warnings) {
    EXPECT_THAT(w, ::testing::MatchesRegex("IO error for operation on .*: first cause"));
    ++lost;
  }
  EXPECT_EQ(lost, system.reopens.load());
  // A side directory of a level that was lost is there, but nothing below it.
  std::size_t sides = 0;
  std::size_t side_files = 0;
  const auto has = [&](const std::string& line) {
    return std::find(seen.entries.begin(), seen.entries.end(), line) != seen.entries.end();
  };
  for (const std::string& d : dirs) {
    if (has(d + "/side:dir")) ++sides;
    if (has(d + "/side/s:file:1")) ++side_files;
  }
  EXPECT_EQ(sides, dirs.size());
  EXPECT_LT(side_files, dirs.size());
  EXPECT_EQ(side_files + lost, dirs.size());
}

TEST(WalkTest, RunningOutOfMemoryOnAnyThreadStopsTheWalkAndReachesTheCaller) {
  const testing::TempTree tree;
  for (int d = 0; d < 40; ++d) tree.file("d" + std::to_string(d) + "/sub/f", "");
  tree.dir("d17/sub/boom");
  for (const std::size_t threads : {1u, 2u, 8u}) {
    SCOPED_TRACE(threads);
    FaultySystem system;
    system.out_of_memory_at = "boom";
    EXPECT_THROW(walk_all(tree.root(), k_unlimited, threads, system), std::bad_alloc);
  }
}

}  // namespace
}  // namespace quorvel::scan
