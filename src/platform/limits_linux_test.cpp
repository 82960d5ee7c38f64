#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/limits.hpp"
#include "support/files.hpp"
#include "support/temp_tree.hpp"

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

// The quota is read from the control files below a root given to it, so each layout of
// them is a small fixture tree: version 2 with quotas on the group and its ancestors,
// version 1 under either mount name, and both at once.
TEST(QuotaCpusTest, TakesTheTightestQuotaOfTheGroupAndItsAncestorsInEitherVersion) {
  struct File {
    std::string path;
    std::string text;
  };
  struct Case {
    const char* what;
    std::vector<File> files;
    std::optional<std::size_t> cpus;
  };
  const Case cases[] = {
      {"no control files at all", {}, std::nullopt},
      {"version 2, no quota anywhere",
       {{"proc/self/cgroup", "0::/a/b\n"}, {"sys/fs/cgroup/a/b/cpu.max", "max 100000\n"}},
       std::nullopt},
      {"version 2, the group's own quota",
       {{"proc/self/cgroup", "0::/a/b\n"}, {"sys/fs/cgroup/a/b/cpu.max", "150000 100000\n"}},
       2},
      {"version 2, a tighter quota on an ancestor",
       {{"proc/self/cgroup", "0::/a/b\n"},
        {"sys/fs/cgroup/a/b/cpu.max", "400000 100000\n"},
        {"sys/fs/cgroup/a/cpu.max", "250000 100000\n"}},
       3},
      {"version 2, at the top of the hierarchy",
       {{"proc/self/cgroup", "0::/\n"}, {"sys/fs/cgroup/cpu.max", "100000 100000\n"}},
       1},
      {"version 1 under cpu,cpuacct",
       {{"proc/self/cgroup", "5:memory:/g\n4:cpu,cpuacct:/g\n"},
        {"sys/fs/cgroup/cpu,cpuacct/g/cpu.cfs_quota_us", "150000\n"},
        {"sys/fs/cgroup/cpu,cpuacct/g/cpu.cfs_period_us", "100000\n"}},
       2},
      {"version 1 under cpu, the quota on the parent",
       {{"proc/self/cgroup", "4:cpuacct,cpu:/g/h\n"},
        {"sys/fs/cgroup/cpu/g/h/cpu.cfs_quota_us", "-1\n"},
        {"sys/fs/cgroup/cpu/g/h/cpu.cfs_period_us", "100000\n"},
        {"sys/fs/cgroup/cpu/g/cpu.cfs_quota_us", "300000\n"},
        {"sys/fs/cgroup/cpu/g/cpu.cfs_period_us", "100000\n"}},
       3},
      {"version 1 without the cpu controller is no quota",
       {{"proc/self/cgroup", "4:cpuacct:/g\n"},
        {"sys/fs/cgroup/cpuacct/g/cpu.cfs_quota_us", "100000\n"},
        {"sys/fs/cgroup/cpuacct/g/cpu.cfs_period_us", "100000\n"}},
       std::nullopt},
      {"both versions: the tighter one",
       {{"proc/self/cgroup", "4:cpu:/g\n0::/u\n"},
        {"sys/fs/cgroup/cpu/g/cpu.cfs_quota_us", "500000\n"},
        {"sys/fs/cgroup/cpu/g/cpu.cfs_period_us", "100000\n"},
        {"sys/fs/cgroup/u/cpu.max", "200000 100000\n"}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::TempTree root;
    for (const File& f : c.files) root.file(f.path, f.text);
    EXPECT_EQ(quota_cpus(root.root()), c.cpus);
  }
}

TEST(OpenHandleCountTest, CountsWhatIsOpenInheritedOrNot) {
  const std::optional<std::size_t> before = open_handle_count();
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(*before, open_descriptors() - 1);  // less the listing's own
  const int extra = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(extra, 0);
  EXPECT_EQ(open_handle_count(), *before + 1);
  ::close(extra);
}

// Affinity is per thread on Linux, so a thread of its own can be pinned without moving
// the rest of the test process.
TEST(AffinityCpusTest, FollowsTheAffinityMask) {
  std::size_t pinned = 0;
  bool could_pin = false;
  std::thread probe([&] {
    cpu_set_t all;
    CPU_ZERO(&all);
    if (::sched_getaffinity(0, sizeof all, &all) != 0) return;
    std::size_t first = 0;
    while (first + 1 < CPU_SETSIZE && !CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (::sched_setaffinity(0, sizeof one, &one) != 0) return;
    could_pin = true;
    pinned = affinity_cpus();
  });
  probe.join();
  if (!could_pin) GTEST_SKIP() << "this thread cannot be pinned to one CPU here";
  EXPECT_EQ(pinned, 1u);
}

}  // namespace
}  // namespace quorvel::platform
