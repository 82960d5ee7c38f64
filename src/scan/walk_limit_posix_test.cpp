// The listing bound under a real descriptor budget: a child process whose RLIMIT_NOFILE
// leaves room for exactly k_max_open_listings listings must still walk a deep tree
// completely. POSIX only: it forks and sets a resource limit.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <limits>
#include <string>

#include "platform/listing.hpp"
#include "scan/walk.hpp"
#include "support/temp_tree.hpp"

namespace quorvel::scan {
namespace {

bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

int open_count(int below) {
  int count = 0;
  for (int fd = 0; fd < below; ++fd) count += is_open(fd) ? 1 : 0;
  return count;
}

// How many descriptors one open directory with a started listing takes here (a plain
// POSIX listing reads through a stream of its own).
int descriptors_per_listing(const std::string& dir) {
  const int before = open_count(1024);
  auto handle = platform::open_directory(platform::from_text(dir));
  if (!handle) return -1;
  platform::DirectoryListing listing(*handle);
  platform::DirectoryListing::Member member;
  if (!listing.next(member)) return -1;
  return open_count(1024) - before;
}

// The lowest descriptor limit below which exactly `free_slots` descriptors are free.
rlim_t limit_leaving(int free_slots) {
  int fd = 0;
  for (int left = free_slots; left > 0; ++fd) {
    if (!is_open(fd)) --left;
  }
  return static_cast<rlim_t>(fd);
}

// Exit status of the child: 0 when the walk saw every item and no error.
int walk_in_child(const std::string& root, std::size_t expected_items, int free_slots) {
  const rlim_t limit = limit_leaving(free_slots);
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return 10;
  lim.rlim_cur = limit;
  if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) return 11;
  Walker walker(platform::from_text(root), std::numeric_limits<std::uint64_t>::max());
  WalkItem item;
  std::size_t items = 0;
  while (walker.next(item)) {
    if (item.is_error) return 1;
    ++items;
  }
  return items == expected_items ? 0 : 2;
}

TEST(WalkerLimitTest, TenListingsFitABudgetOfTenListings) {
  const testing::TempTree tree;
  std::string dir;
  for (int level = 0; level < 25; ++level) {
    dir += (level == 0 ? "" : "/") + std::string("d") + std::to_string(level);
    tree.dir(dir).file(dir + "/f", "");
  }
  const std::size_t expected_items = 1 + 25 * 2;
  const int per_listing = descriptors_per_listing(tree.root());
  ASSERT_GT(per_listing, 0);
  const auto run = [&](int listings) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(walk_in_child(tree.root(), expected_items, listings * per_listing));
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run(static_cast<int>(Walker::k_max_open_listings)), 0);
  // One listing fewer cannot hold the walk: the budget is tight, not generous.
  EXPECT_EQ(run(static_cast<int>(Walker::k_max_open_listings) - 1), 1);
}

}  // namespace
}  // namespace quorvel::scan
