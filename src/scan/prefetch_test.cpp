#include "scan/prefetch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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
  // The root's listing as the walk holds it: the four directories at 1, 5, 7 and 9, files
  // between them, which are never asked for.
  std::vector<ListedMember> members(10);
  for (ListedMember& member : members) member.type = platform::FileType::regular;
  for (const auto& [at, name] : {std::pair{1U, "a"}, {5U, "b"}, {7U, "c"}, {9U, "d"}}) {
    members[at].name = platform::from_text(name);
    members[at].type = platform::FileType::directory;
  }
  {
    ListingPrefetcher prefetcher(0, 2, std::numeric_limits<std::uint64_t>::max(),
                                 WalkSystem::real(), live);
    const auto request = [&](std::size_t from) {
      return prefetcher.request_subdirectories(parent, members, 0, from, 0, WalkPlace{});
    };
    // "b" and "c" fill the slots; "d", later in the walk than both, finds no room.
    EXPECT_EQ(request(5), 9u);
    const std::optional<std::size_t> b = members[5].prefetch;
    const std::optional<std::size_t> c = members[7].prefetch;
    ASSERT_TRUE(b && c);
    EXPECT_FALSE(members[9].prefetch);
    // "a", sooner than "c", takes its place; "b", still held, is passed over, and "c",
    // asked for again, finds no room behind "b".
    EXPECT_EQ(request(1), 7u);
    const std::optional<std::size_t> a = members[1].prefetch;
    ASSERT_TRUE(a);
    EXPECT_EQ(members[5].prefetch, b);
    EXPECT_FALSE(prefetcher.holds(*c));
    EXPECT_TRUE(prefetcher.holds(*b));
    EXPECT_EQ(names_of(prefetcher.take(*a)), (std::vector<std::string>{"in_a"}));
    // "c" is gone for good, even once its slot is reused.
    EXPECT_EQ(request(9), 10u);
    const std::optional<std::size_t> d = members[9].prefetch;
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
