#include "scan/walk.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os_error.hpp"
#include "platform/path.hpp"
#include "support/temp_tree.hpp"

namespace quorvel::scan {
namespace {

constexpr std::uint64_t k_unlimited = std::numeric_limits<std::uint64_t>::max();

struct Seen {
  std::vector<std::string> items;  // relative paths, "E:" + text for errors
  std::size_t most_held = 0;       // by the walker itself
  std::size_t most_open = 0;       // anywhere
  std::size_t open_at_end = 0;
};

// How a walk reads its listings: as it goes (no slots), or ahead on threads.
struct ReadAhead {
  std::size_t threads = 0;
  std::size_t slots = 0;
};

Seen walk_all(const std::string& root, std::uint64_t max_depth,
              WalkSystem& system = WalkSystem::real(), ReadAhead ahead = {}) {
  Walker walker(platform::from_text(root), max_depth, system);
  if (ahead.slots > 0) walker.read_ahead(ahead.threads, ahead.slots);
  Seen seen;
  WalkItem item;
  while (walker.next(item)) {
    seen.most_held = std::max(seen.most_held, walker.held_handles());
    seen.most_open = std::max(seen.most_open, walker.open_handles());
    if (item.is_error) {
      seen.items.push_back("E:" + item.error_text);
      continue;
    }
    const std::string rel =
        platform::to_text(item.path.substr(std::min(item.rel_offset, item.path.size())));
    seen.items.push_back(rel.empty() ? "." : rel);
    if (item.type == platform::FileType::regular && item.dir != nullptr) {
      // The directory handle handed out must reach the object by its name.
      EXPECT_TRUE(platform::metadata_at(item.dir->handle(), item.name).has_value()) << rel;
    }
  }
  seen.open_at_end = walker.open_handles();
  return seen;
}

// A chain of `levels` directories d0/d1/..., each holding the files f1 and f2.
std::vector<std::string> make_chain(const testing::TempTree& tree, int levels) {
  std::vector<std::string> dirs;
  std::string dir;
  for (int level = 0; level < levels; ++level) {
    dir += (level == 0 ? "" : "/") + std::string("d") + std::to_string(level);
    tree.dir(dir);
    dirs.push_back(dir);
  }
  for (const std::string& d : dirs) tree.file(d + "/f1", "").file(d + "/f2", "");
  return dirs;
}

TEST(WalkerTest, ReportsEveryObjectPreOrderWithAtMostTenHandles) {
  // Fifteen nested levels, each with two files: the walk must close and reopen handles.
  const testing::TempTree tree;
  make_chain(tree, 15);
  const Seen seen = walk_all(tree.root(), k_unlimited);
  EXPECT_EQ(seen.most_held, Walker::k_max_open_listings);
  // An item's share of a handle lasts until the next step, and then only for the
  // directory the walker holds anyway.
  EXPECT_EQ(seen.most_open, Walker::k_max_open_listings);
  EXPECT_EQ(seen.open_at_end, 0u);
  EXPECT_EQ(seen.items.size(), 1u + 15u * 3u);
  // Pre-order: every object comes after its directory and the root comes first.
  ASSERT_FALSE(seen.items.empty());
  EXPECT_EQ(seen.items.front(), ".");
  for (std::size_t i = 1; i < seen.items.size(); ++i) {
    const std::string& p = seen.items[i];
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) continue;
    const auto parent = std::find(seen.items.begin(), seen.items.begin() + static_cast<long>(i),
                                  p.substr(0, slash));
    EXPECT_NE(parent, seen.items.begin() + static_cast<long>(i)) << p << " before its directory";
  }
  EXPECT_THAT(seen.items,
              ::testing::Contains("d0/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12/d13/d14/f2"));
}

TEST(WalkerTest, DepthLimitStopsListingButReportsTheLimitLevel) {
  const testing::TempTree tree{{"a/b/c", ""}};
  EXPECT_EQ(walk_all(tree.root(), 1).items, (std::vector<std::string>{".", "a"}));
  EXPECT_EQ(walk_all(tree.root(), 2).items, (std::vector<std::string>{".", "a", "a/b"}));
  EXPECT_EQ(walk_all(tree.root(), 0).items, (std::vector<std::string>{"."}));
}

TEST(WalkerTest, UnreadableRootGivesOneErrorAndNothingElse) {
  const Seen seen = walk_all("/nonexistent-quorvel-root", k_unlimited);
  EXPECT_EQ(seen.items,
            (std::vector<std::string>{
                "E:IO error for operation on /nonexistent-quorvel-root: No such file or "
                "directory (os error 2)"}));
}

TEST(WalkerTest, DirectoryRenamedAboveTheWalkIsStillFinished) {
  // Fill the handle budget with a deep chain, then rename the top directory while the
  // walk is below it: the walk climbs back through ".." and loses nothing.
  const testing::TempTree tree;
  std::string dir = "top";
  for (int level = 0; level < 12; ++level) dir += "/n";
  tree.dir(dir).file("top/late.txt", "").file("top/n/late2.txt", "");
  Walker walker(platform::from_text(tree.root()), k_unlimited);
  WalkItem item;
  std::vector<std::string> names;
  bool renamed = false;
  while (walker.next(item)) {
    ASSERT_FALSE(item.is_error) << item.error_text;
    names.push_back(platform::to_text(item.name));
    if (!renamed && item.depth == 12) {
      ASSERT_EQ(std::rename(tree.path("top").c_str(), tree.path("moved").c_str()), 0);
      renamed = true;
    }
  }
  EXPECT_TRUE(renamed);
  EXPECT_THAT(names, ::testing::IsSupersetOf({"late.txt", "late2.txt"}));
}

// The real system, except that chosen operations fail.
class FaultySystem : public WalkSystem {
 public:
  // identity_of fails for these directories (by path, as the test made them).
  std::vector<std::string> unreadable_identity;
  bool every_identity_unreadable = false;
  // reopen_parent fails with this error.
  std::optional<util::Error> reopen_failure;
  // Directories of these names cannot be opened.
  std::vector<std::string> unopenable;
  // Opening a directory on any other thread runs out of memory.
  std::optional<std::thread::id> only_thread;
  std::size_t identity_failures = 0;
  std::size_t reopens = 0;

  util::Result<platform::FileIdentity> identity_of(const platform::Handle& dir) override {
    auto identity = WalkSystem::identity_of(dir);
    bool fail = every_identity_unreadable;
    for (const std::string& path : unreadable_identity) {
      auto meta = platform::metadata(platform::from_text(path));
      if (identity && meta && meta->identity == *identity) fail = true;
    }
    if (!fail) return identity;
    ++identity_failures;
    return platform::io_error("identity withheld");
  }

  util::Result<platform::Handle> open_directory_at(const platform::Handle& dir,
                                                   platform::NativeStringView name) override {
    // Read only: listings read ahead open directories on other threads.
    if (only_thread && std::this_thread::get_id() != *only_thread) throw std::bad_alloc();
    if (std::find(unopenable.begin(), unopenable.end(), platform::to_text(name)) !=
        unopenable.end())
      return platform::io_error("refused");
    return WalkSystem::open_directory_at(dir, name);
  }

  util::Result<platform::Handle> reopen_parent(
      const platform::Handle* child, const platform::NativeString& parent_path,
      const platform::FileIdentity& parent_identity) override {
    ++reopens;
    if (reopen_failure) return *reopen_failure;
    return WalkSystem::reopen_parent(child, parent_path, parent_identity);
  }
};

std::vector<std::string> chain_items(const std::vector<std::string>& dirs) {
  std::vector<std::string> items{"."};
  for (const std::string& d : dirs) {
    items.push_back(d);
    items.push_back(d + "/f1");
    items.push_back(d + "/f2");
  }
  return items;
}

TEST(WalkerTest, ADirectoryWhoseIdentityCannotBeReadKeepsItsHandle) {
  // Reopening the top directory later could not be checked, so it is never given up; the
  // next-oldest ones are, and the walk stays within its bound and loses nothing.
  const testing::TempTree tree;
  const std::vector<std::string> dirs = make_chain(tree, 15);
  FaultySystem system;
  system.unreadable_identity = {tree.path("d0")};
  Seen seen = walk_all(tree.root(), k_unlimited, system);
  EXPECT_GT(system.identity_failures, 0u);
  EXPECT_GT(system.reopens, 0u);
  EXPECT_LE(seen.most_held, Walker::k_max_open_listings);
  std::vector<std::string> expected = chain_items(dirs);
  std::sort(seen.items.begin(), seen.items.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen.items, expected);
}

TEST(WalkerTest, NoReadableIdentityMeansNoDirectoryIsGivenUp) {
  const testing::TempTree tree;
  const std::vector<std::string> dirs = make_chain(tree, 13);
  FaultySystem system;
  system.every_identity_unreadable = true;
  Seen seen = walk_all(tree.root(), k_unlimited, system);
  EXPECT_EQ(system.reopens, 0u);
  EXPECT_EQ(seen.most_held, 14u);  // the root and every level: a bound only such faults pass
  std::vector<std::string> expected = chain_items(dirs);
  std::sort(seen.items.begin(), seen.items.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen.items, expected);
  EXPECT_EQ(seen.open_at_end, 0u);
}

class WalkerReadAheadTest : public ::testing::TestWithParam<ReadAhead> {};

INSTANTIATE_TEST_SUITE_P(Modes, WalkerReadAheadTest,
                         ::testing::Values(ReadAhead{0, 0}, ReadAhead{0, 64}, ReadAhead{2, 3},
                                           ReadAhead{4, 64}),
                         [](const ::testing::TestParamInfo<ReadAhead>& param) {
                           return "threads" + std::to_string(param.param.threads) + "slots" +
                                  std::to_string(param.param.slots);
                         });

TEST_P(WalkerReadAheadTest, GivesTheItemsAndErrorsOfTheWalkThatReadsAsItGoes) {
  // Wide and deep at once, with directories that cannot be opened at several depths and
  // a chain deep enough that handles are given up and taken up again. The root, which
  // the walk lists itself, holds several steps' worth of members, so the chain is
  // entered, and handles given up, while the rest of the root's listing is still unread.
  const testing::TempTree tree;
  for (std::size_t f = 0; f < 3 * Walker::k_listing_step; ++f)
    tree.file("r" + std::to_string(f), "");
  for (int d = 0; d < 12; ++d) {
    const std::string dir = "w" + std::to_string(d);
    tree.file(dir + "/a", "").file(dir + "/sub/b", "").file(dir + "/sub/deeper/c", "");
    if (d % 4 == 1) tree.dir(dir + "/shut").dir(dir + "/sub/shut");
  }
  make_chain(tree, 14);
  FaultySystem plain;
  plain.unopenable = {"shut"};
  for (const std::uint64_t depth : {k_unlimited, std::uint64_t{2}, std::uint64_t{3}}) {
    SCOPED_TRACE(depth);
    FaultySystem faulty;
    faulty.unopenable = {"shut"};
    const Seen expected = walk_all(tree.root(), depth, plain);
    const Seen seen = walk_all(tree.root(), depth, faulty, GetParam());
    EXPECT_EQ(seen.items, expected.items);
    EXPECT_LE(seen.most_held, Walker::k_max_open_listings);
    EXPECT_EQ(seen.open_at_end, 0u);
  }
  EXPECT_THAT(
      walk_all(tree.root(), k_unlimited, plain).items,
      ::testing::Contains("E:IO error for operation on " + tree.path("w5/sub/shut") + ": refused"));
}

TEST(WalkerTest, AListingThatRanOutOfMemoryOnItsThreadIsReadAgainByTheWalk) {
  // Out of memory cannot be carried across threads: the walk lists the directory itself,
  // where running out would end the run as it does on one thread.
  const testing::TempTree tree;
  for (int d = 0; d < 6; ++d) tree.file("d" + std::to_string(d) + "/sub/f", "");
  FaultySystem system;
  system.only_thread = std::this_thread::get_id();
  const Seen expected = walk_all(tree.root(), k_unlimited);
  const Seen seen = walk_all(tree.root(), k_unlimited, system, ReadAhead{2, 8});
  EXPECT_EQ(seen.items, expected.items);
  EXPECT_EQ(seen.open_at_end, 0u);
}

TEST_P(WalkerReadAheadTest, AParentThatCannotBeReopenedIsReportedOnceWithItsFirstCause) {
  // Twelve levels, then a file beside each of the first three: climbing back to a
  // directory the walk gave up fails, and what is left of it is skipped.
  const testing::TempTree tree;
  make_chain(tree, 12);
  tree.file("d0/late", "").file("d0/d1/late", "").file("d0/d1/d2/late", "");
  // Directories too, which a walk reading ahead may have listed already.
  for (const char* late : {"d0/late_dir", "d0/d1/late_dir", "d0/d1/d2/late_dir"})
    tree.file(std::string(late) + "/x", "");
  FaultySystem system;
  system.reopen_failure = util::Error("fallback cause").wrap("first cause");
  const Seen seen = walk_all(tree.root(), k_unlimited, system, GetParam());
  std::vector<std::string> errors;
  for (const std::string& item : seen.items) {
    if (item.starts_with("E:")) errors.push_back(item);
  }
  // Each given-up level fails in turn as the walk climbs through it.
  // Thirteen directories and ten listings: the root, d0 and d1 were given up.
  const auto error_for = [](const std::string& path) {
    return "E:IO error for operation on " + path + ": first cause";
  };
  EXPECT_EQ(errors, (std::vector<std::string>{error_for(tree.path("d0/d1")),
                                              error_for(tree.path("d0")), error_for(tree.root())}));
  EXPECT_EQ(system.reopens, 3u);
  // Nothing of a directory that could not be reopened is reported after its error.
  const auto first_error = std::find(seen.items.begin(), seen.items.end(), errors.front());
  for (auto it = first_error; it != seen.items.end(); ++it) {
    EXPECT_NE(*it, "d0/late");
    EXPECT_NE(*it, "d0/d1/late");
  }
  EXPECT_EQ(seen.open_at_end, 0u);
}

TEST(WalkerTest, AnItemsDirectoryHandleOutlivesTheWalkForWhoeverKeepsIt) {
  const testing::TempTree tree;
  const std::vector<std::string> dirs = make_chain(tree, 14);
  struct Kept {
    std::shared_ptr<const DirHandle> dir;
    platform::NativeString name;
    std::string rel;
  };
  std::vector<Kept> kept;
  std::size_t most_open = 0;
  {
    Walker walker(platform::from_text(tree.root()), k_unlimited);
    WalkItem item;
    while (walker.next(item)) {
      ASSERT_FALSE(item.is_error) << item.error_text;
      EXPECT_LE(walker.held_handles(), Walker::k_max_open_listings);
      most_open = std::max(most_open, walker.open_handles());
      if (item.type != platform::FileType::regular) continue;
      ASSERT_NE(item.dir, nullptr);
      kept.push_back(Kept{item.dir, platform::NativeString(item.name),
                          platform::to_text(item.path.substr(item.rel_offset))});
    }
    // Every directory's handle is still open, held by the kept items alone.
    std::set<const DirHandle*> distinct;
    for (const Kept& k : kept) distinct.insert(k.dir.get());
    EXPECT_EQ(walker.held_handles(), 0u);
    EXPECT_EQ(walker.open_handles(), distinct.size());
    EXPECT_GE(distinct.size(), dirs.size());
  }
  EXPECT_GT(most_open, Walker::k_max_open_listings);
  ASSERT_EQ(kept.size(), dirs.size() * 2);
  for (const Kept& k : kept) {
    auto file = platform::open_file_at(k.dir->handle(), k.name);
    EXPECT_TRUE(file.has_value()) << k.rel;
  }
}

}  // namespace
}  // namespace quorvel::scan
