#include <unistd.h>

#include <algorithm>

#include "platform/cpu.hpp"

namespace quorvel::platform {

// Plain POSIX has no portable affinity mask or quota: the CPUs online are the best guess.
std::size_t usable_cpus() {
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  const std::size_t cpus = online > 0 ? static_cast<std::size_t>(online) : 1;
  return std::clamp<std::size_t>(cpus, 1, k_max_usable_cpus);
}

}  // namespace quorvel::platform
