#include <unistd.h>

#include "platform/memory.hpp"

namespace quorvel::platform {

// Physical memory alone: plain POSIX has no portable way to ask for swap, so the limit
// errs towards refusing a buffer the system might still have given.
std::optional<std::uint64_t> memory_capacity() {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0)
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
#endif
  return std::nullopt;
}

// Plain POSIX has no call that makes pages present without touching them.
void populate(void*, std::size_t) noexcept {}

}  // namespace quorvel::platform
