/*
 * Reports the soft limit on open descriptors, or no value when it is unlimited, can't be read or
 * doesn't fit size_t.
 */
#include <sys/resource.h>

#include <limits>

#include "platform/handle_limit.hpp"

namespace quorvel::platform {

std::optional<std::size_t> open_handle_limit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::nullopt;
  if (limit.rlim_cur > std::numeric_limits<std::size_t>::max()) return std::nullopt;
  return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace quorvel::platform
