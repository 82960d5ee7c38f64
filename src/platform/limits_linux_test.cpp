#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <string>

#include "platform/limits.hpp"
#include "support/files.hpp"

namespace quorvel::platform {
namespace {

// The number of descriptors the process's table has room for, as the kernel reports it.
std::size_t table_size() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("FDSize:", 0) == 0) return std::stoul(line.substr(7));
  return 0;
}

// Open descriptors, the listing's own included: a count to compare with another.
std::size_t open_descriptors() {
  return testing::names_in("/proc/self/fd").size();
}

// The lowest free descriptor number, which the next open gets.
int lowest_free() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd;
}

// Room is made for the count asked for, and only room: nothing is left open and the next
// open still gets the lowest free number.
TEST(ReserveHandlesLinuxTest, GrowsTheTableWithoutOpeningAnything) {
  const std::size_t before = table_size();
  ASSERT_GT(before, 0u) << "no FDSize in /proc/self/status";
  const std::size_t wanted = before * 4;
  const std::optional<std::size_t> limit = open_handle_limit();
  if (limit && *limit < wanted) GTEST_SKIP() << "the descriptor limit is below " << wanted;
  const std::size_t open_before = open_descriptors();
  const int free_before = lowest_free();

  reserve_handles(wanted);

  EXPECT_GE(table_size(), wanted);
  EXPECT_EQ(open_descriptors(), open_before);
  EXPECT_EQ(lowest_free(), free_before);
}

// A count past the limit makes room up to the limit rather than failing as a whole.
TEST(ReserveHandlesLinuxTest, MakesRoomUpToTheLimitWhenAskedForMore) {
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const std::size_t lowered = table_size() * 4;
  if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < lowered)
    GTEST_SKIP() << "the descriptor limit is below " << lowered;
  struct rlimit low = saved;
  low.rlim_cur = lowered;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const std::size_t open_before = open_descriptors();

  reserve_handles(lowered * 8);
  const std::size_t after = table_size();

  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_GE(after, lowered);
  EXPECT_EQ(open_descriptors(), open_before);
}

}  // namespace
}  // namespace quorvel::platform
