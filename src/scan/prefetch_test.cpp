#include "scan/prefetch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_tree.hpp"

namespace quorvel::scan {
namespace {

// The names of a listing's members, in listing order, or "none" where nothing was listed.
std::vector<std::string> names_of(const ListingPrefetcher::Listed& listed) {
  if (!listed.opened) return {"none"};
  std::vector<std::string> names;
  for (const ListedMember& member : listed.members) names.push_back(platform::to_text(member.name));
  return names;
}

TEST(ListingPrefetcherTest, AFullPrefetcherGivesUpTheLastRequestInTheWalkForOneThatComesSooner) {
  // No threads: nothing is listed before it is taken, so which requests hold the slots
  // is known at every step.
  const testing::TempTree tree;
  for (const char* dir : {"a", "b", "c", "d"}) tree.file(std::string(dir) + "/in_" + dir, "");
  const auto live = std::make_shared<std::atomic<std::size_t>>(0);
  auto root = WalkSystem::real().open_directory(platform::from_text(tree.root()));
  ASSERT_TRUE(root.has_value());
  const auto parent = std::make_shared<const DirHandle>(std::move(*root), live);
  {
    ListingPrefetcher prefetcher(0, 2, std::numeric_limits<std::uint64_t>::max(),
                                 WalkSystem::real(), live);
    const auto request = [&](const char* name, std::uint32_t at) {
      return prefetcher.request(parent, platform::from_text(name), 1, WalkPlace{at});
    };
    const std::optional<std::size_t> b = request("b", 5);
    const std::optional<std::size_t> c = request("c", 7);
    ASSERT_TRUE(b && c);
    // Later in the walk than both: no room.
    EXPECT_FALSE(request("d", 9));
    // Sooner than "c": "c" makes room and is gone for good, even once its slot is reused.
    const std::optional<std::size_t> a = request("a", 1);
    ASSERT_TRUE(a);
    EXPECT_FALSE(prefetcher.holds(*c));
    EXPECT_TRUE(prefetcher.holds(*b));
    EXPECT_EQ(names_of(prefetcher.take(*a)), (std::vector<std::string>{"in_a"}));
    const std::optional<std::size_t> d = request("d", 9);
    ASSERT_TRUE(d);
    EXPECT_EQ(names_of(prefetcher.take(*c)), (std::vector<std::string>{"none"}));
    EXPECT_EQ(names_of(prefetcher.take(*b)), (std::vector<std::string>{"in_b"}));
    EXPECT_EQ(names_of(prefetcher.take(*d)), (std::vector<std::string>{"in_d"}));
    // Given up or taken, a ticket is nothing to discard.
    prefetcher.discard(*c);
    prefetcher.discard(*d);
    EXPECT_FALSE(prefetcher.holds(*b));
  }
  // Only the parent's own handle is left: nothing given up stayed open.
  EXPECT_EQ(live->load(), 1u);
}

}  // namespace
}  // namespace quorvel::scan
