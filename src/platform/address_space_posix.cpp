/*
 * Reports the soft limit on this process's address space, or nothing when it is unlimited or the
 * query fails.
 */
#include <sys/resource.h>

#include "platform/address_space.hpp"

namespace quorvel::platform {

std::optional<std::uint64_t> address_space_limit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace quorvel::platform
