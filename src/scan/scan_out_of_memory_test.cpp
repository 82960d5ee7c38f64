// Allocations failing at random on every thread of a scan, inside the test process, so
// that AddressSanitizer (which brings its own allocator, so that no preloaded one can make
// allocations fail under it) watches every piece of shared state unwind: the scan either
// succeeds or throws std::bad_alloc, and never corrupts the heap on the way.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "report/csv_report.hpp"
#include "report/tree_report.hpp"
#include "scan/scan.hpp"
#include "support/temp_tree.hpp"
#include "util/parallel.hpp"

namespace {

// While armed, allocation number n (counted over every thread) fails from `g_after` on,
// one in `g_one_in` of them, chosen by a hash of the seed and n.
std::atomic<bool> g_armed{false};
std::atomic<std::uint64_t> g_count{0};
std::uint64_t g_after = 0;
std::uint64_t g_one_in = 1;
std::uint64_t g_seed = 0;

bool fails() {
  if (!g_armed.load(std::memory_order_relaxed)) return false;
  const std::uint64_t n = g_count.fetch_add(1, std::memory_order_relaxed);
  if (n < g_after) return false;
  std::uint64_t x = g_seed + n * 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return (x ^ (x >> 31)) % g_one_in == 0;
}

void* allocate(std::size_t size) {
  if (fails()) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

// The test binary's allocations all come here; they fail only while a test has armed them.
void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace quorvel::scan {
namespace {

TEST(ScanOutOfMemoryTest, AScanWhoseAllocationsFailAtRandomSucceedsOrThrowsAndNothingElse) {
  const testing::TempTree tree;
  for (int d = 0; d < 8; ++d) {
    std::string dir = "d" + std::to_string(d);
    for (int level = 0; level < 4; ++level) {
      for (int f = 0; f < 30; ++f) tree.file(dir + "/f" + std::to_string(f), "a\nbb\n");
      dir += "/s";
    }
  }
  int failed = 0;
  int succeeded = 0;
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    for (const std::size_t threads : {1u, 4u}) {
      util::ThreadPool pool(threads, std::size_t{1} << 20, false);
      ScanOptions options;
      options.parts = {.abs_paths = true, .content = true, .tree_index = true};
      options.on_warning = [](std::string_view) {};
      g_count = 0;
      g_after = seed * 97 % 3000;
      g_one_in = 20 + seed % 200;
      g_seed = seed;
      bool threw = false;
      g_armed = true;
      try {
        auto result = scan(platform::from_text(tree.root()), options, pool);
        if (result) {
          (void)report::render_tree(*result, &pool);
          (void)report::render_csv(result->entries(), &pool);
        }
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      g_armed = false;
      (threw ? failed : succeeded) += 1;
    }
  }
  EXPECT_GT(failed, 10);
  EXPECT_GT(succeeded, 0);
}

}  // namespace
}  // namespace quorvel::scan
