#include "platform/memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace quorvel::platform {
namespace {

// Making pages present is only ever a hint; what must hold everywhere is that no byte
// changes, in pages already written and in pages never touched, whole or in part.
TEST(PopulateTest, LeavesEveryByteAsItWas) {
  constexpr std::size_t k_size = std::size_t{3} << 20;
  const std::unique_ptr<char[]> written(new char[k_size]);
  for (std::size_t i = 0; i < k_size; ++i) written[i] = static_cast<char>(i * 7 + 1);
  // From an odd address to an odd length: the first and last pages hold other bytes too.
  populate(written.get() + 4093, k_size - 4093 - 5);
  populate(written.get() + 17, 0);
  std::size_t changed = 0;
  for (std::size_t i = 0; i < k_size; ++i)
    changed += written[i] == static_cast<char>(i * 7 + 1) ? 0u : 1u;
  EXPECT_EQ(changed, 0u);

  // Large enough to be fresh pages the allocator never wrote.
  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  const std::unique_ptr<char, Free> fresh(static_cast<char*>(std::calloc(k_size, 1)));
  ASSERT_NE(fresh, nullptr);
  populate(fresh.get() + 1, k_size - 1);
  EXPECT_TRUE(std::all_of(fresh.get(), fresh.get() + k_size, [](char c) { return c == 0; }));
}

}  // namespace
}  // namespace quorvel::platform
