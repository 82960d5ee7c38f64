#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/memory.hpp"

namespace quorvel::platform {

void populate(void* at, std::size_t bytes) noexcept {
  if (bytes == 0) return;
#ifndef MADV_POPULATE_WRITE
  // Older headers lack the name; older kernels refuse the call, which is then a no-op.
  constexpr int MADV_POPULATE_WRITE = 23;
#endif
  static const std::uintptr_t page = [] {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uintptr_t>(size) : std::uintptr_t{4096};
  }();
  // Whole pages only: the first and last may be shared with other memory, whose bytes the
  // call leaves as they are all the same.
  const auto begin = reinterpret_cast<std::uintptr_t>(at) & ~(page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(at) + bytes;
  (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

}  // namespace quorvel::platform
