#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/limits.hpp"

namespace quorvel::platform {
namespace {

std::optional<std::uint64_t> soft_limit(int resource) {
  struct rlimit limit {};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace

std::optional<std::size_t> open_handle_limit() {
  const std::optional<std::uint64_t> limit = soft_limit(RLIMIT_NOFILE);
  if (!limit || *limit > std::numeric_limits<std::size_t>::max()) return std::nullopt;
  return static_cast<std::size_t>(*limit);
}

void reserve_handles(std::size_t count) noexcept {
  if (count == 0) return;
  if (const std::optional<std::size_t> limit = open_handle_limit()) count = std::min(count, *limit);
  if (count > static_cast<std::size_t>(std::numeric_limits<int>::max())) return;
  // A copy numbered count - 1 or above grows the table to hold it; closing it leaves the
  // table that size. Any open descriptor will do to copy, and the standard streams may
  // all be closed.
  for (int fd = 0; fd <= 2; ++fd) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, static_cast<int>(count) - 1);
    if (copy >= 0) {
      ::close(copy);
      return;
    }
    if (errno != EBADF) return;
  }
}

std::optional<std::uint64_t> address_space_limit() {
  return soft_limit(RLIMIT_AS);
}

std::optional<std::uint64_t> stack_limit() {
  return soft_limit(RLIMIT_STACK);
}

std::optional<std::uint64_t> data_limit() {
#if defined(RLIMIT_DATA)
  return soft_limit(RLIMIT_DATA);
#else
  return std::nullopt;
#endif
}

}  // namespace quorvel::platform
