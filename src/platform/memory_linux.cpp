#include <sys/sysinfo.h>

#include "platform/memory.hpp"

namespace quorvel::platform {

std::optional<std::uint64_t> memory_capacity() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return std::nullopt;
  const std::uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
  return (static_cast<std::uint64_t>(info.totalram) + static_cast<std::uint64_t>(info.totalswap)) *
         unit;
}

}  // namespace quorvel::platform
