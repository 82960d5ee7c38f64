#include "platform/memory.hpp"
#include "platform/windows_support.hpp"

namespace quorvel::platform {

std::optional<std::uint64_t> memory_capacity() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (::GlobalMemoryStatusEx(&status) == 0) return std::nullopt;
  // The commit limit is physical memory plus the paging files: all that can ever be
  // committed, as memory plus swap is elsewhere.
  return std::max<std::uint64_t>(status.ullTotalPageFile, status.ullTotalPhys);
}

// Committed memory is made present by its first write; nothing here asks for it sooner.
void populate(void*, std::size_t) noexcept {}

}  // namespace quorvel::platform
