#include "scan/walk.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <limits>
#include <string>
#include <vector>

#include "support/temp_tree.hpp"

namespace quorvel::scan {
namespace {

constexpr std::uint64_t k_unlimited = std::numeric_limits<std::uint64_t>::max();

struct Seen {
  std::vector<std::string> items;  // relative paths, "E:" + text for errors
  std::size_t most_handles = 0;
};

Seen walk_all(const std::string& root, std::uint64_t max_depth) {
  Walker walker(root, max_depth);
  Seen seen;
  WalkItem item;
  while (walker.next(item)) {
    seen.most_handles = std::max(seen.most_handles, walker.open_handles());
    if (item.is_error) {
      seen.items.push_back("E:" + item.error_text);
      continue;
    }
    const std::string rel(item.path.substr(std::min(item.rel_offset, item.path.size())));
    seen.items.push_back(rel.empty() ? "." : rel);
    if (item.type == platform::FileType::regular && item.dir != nullptr) {
      // The directory handle handed out must reach the object by its name.
      EXPECT_TRUE(platform::metadata_at(item.dir->handle(), item.name).has_value()) << rel;
    }
  }
  return seen;
}

TEST(WalkerTest, ReportsEveryObjectPreOrderWithAtMostTenHandles) {
  // Fifteen nested levels, each with two files: the walk must close and reopen handles.
  const testing::TempTree tree;
  std::string dir;
  std::vector<std::string> expected{"."};
  for (int level = 0; level < 15; ++level) {
    dir += (level == 0 ? "" : "/") + std::string("d") + std::to_string(level);
    tree.dir(dir);
  }
  dir.clear();
  for (int level = 0; level < 15; ++level) {
    dir += (level == 0 ? "" : "/") + std::string("d") + std::to_string(level);
    tree.file(dir + "/f1", "").file(dir + "/f2", "");
  }
  const Seen seen = walk_all(tree.root(), k_unlimited);
  EXPECT_LE(seen.most_handles, Walker::k_max_open_listings);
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
  Walker walker(tree.root(), k_unlimited);
  WalkItem item;
  std::vector<std::string> names;
  bool renamed = false;
  while (walker.next(item)) {
    ASSERT_FALSE(item.is_error) << item.error_text;
    names.emplace_back(item.name);
    if (!renamed && item.depth == 12) {
      ASSERT_EQ(::rename(tree.path("top").c_str(), tree.path("moved").c_str()), 0);
      renamed = true;
    }
  }
  EXPECT_TRUE(renamed);
  EXPECT_THAT(names, ::testing::IsSupersetOf({"late.txt", "late2.txt"}));
}

}  // namespace
}  // namespace quorvel::scan
