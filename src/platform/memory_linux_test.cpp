#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

#include "platform/memory.hpp"

namespace quorvel::platform {
namespace {

// On Linux the pages asked for are present afterwards, and no others, without a byte
// written: what the walk relies on to keep page faults off its own thread.
TEST(PopulateLinuxTest, MakesPresentThePagesAskedForAndNoOthers) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  constexpr std::size_t k_pages = 64;
  void* region =
      ::mmap(nullptr, k_pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  auto* bytes = static_cast<char*>(region);
  if (::madvise(region, page, 23 /* MADV_POPULATE_WRITE */) != 0 && errno == EINVAL) {
    ::munmap(region, k_pages * page);
    GTEST_SKIP() << "this kernel cannot make pages present without writing them";
  }
  // From the middle of page 8 to the middle of page 39: pages 8 .. 39.
  populate(bytes + 8 * page + page / 2, 31 * page);
  std::vector<unsigned char> present(k_pages);
  ASSERT_EQ(::mincore(region, k_pages * page, present.data()), 0);
  // Page 0 was made present by the probe above.
  for (std::size_t i = 1; i < k_pages; ++i)
    EXPECT_EQ((present[i] & 1) != 0, i >= 8 && i <= 39) << "page " << i;
  for (std::size_t i = 0; i < k_pages * page; ++i) ASSERT_EQ(bytes[i], 0) << i;
  ::munmap(region, k_pages * page);
}

}  // namespace
}  // namespace quorvel::platform
