#include <poll.h>
#include <unistd.h>

#include <vector>

#include "platform/limits.hpp"

namespace quorvel::platform {

// Plain POSIX has no portable affinity mask or quota: the CPUs online are the best guess.
std::size_t affinity_cpus() {
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::size_t>(online) : 1;
}

std::optional<std::size_t> quota_cpus(const std::string&) {
  return std::nullopt;
}

std::optional<std::size_t> open_handle_count() {
  // poll() marks every number that is not an open descriptor POLLNVAL, all in one call;
  // under a high limit the count is not worth the memory, and the few open then hardly
  // matter.
  constexpr std::size_t k_most_counted = 1 << 16;
  const std::optional<std::size_t> limit = open_handle_limit();
  if (!limit || *limit > k_most_counted) return std::nullopt;
  std::vector<struct pollfd> fds(*limit);
  for (std::size_t i = 0; i < fds.size(); ++i) fds[i] = {static_cast<int>(i), 0, 0};
  if (::poll(fds.data(), static_cast<nfds_t>(fds.size()), 0) < 0) return std::nullopt;
  std::size_t open = 0;
  for (const struct pollfd& fd : fds) open += (fd.revents & POLLNVAL) != 0 ? 0 : 1;
  return open;
}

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

}  // namespace quorvel::platform
