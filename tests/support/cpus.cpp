/*
 * Reads the affinity mask to count usable CPUs and to build a taskset prefix for the lowest.
 */
#include "support/cpus.hpp"

#include <sched.h>

namespace quorvel::testing {

std::size_t usable_cpus(std::size_t* first) {
  cpu_set_t set;
  CPU_ZERO(&set);
  // On failure `*first` is left untouched, so on_one_cpu falls back to CPU 0.
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  if (first != nullptr) {
    *first = 0;
    while (*first + 1 < CPU_SETSIZE && !CPU_ISSET(*first, &set)) ++*first;
  }
  return static_cast<std::size_t>(CPU_COUNT(&set));
}

std::vector<std::string> on_one_cpu() {
  std::size_t first = 0;
  usable_cpus(&first);
  return {"/usr/bin/taskset", "-c", std::to_string(first)};
}

}  // namespace quorvel::testing
