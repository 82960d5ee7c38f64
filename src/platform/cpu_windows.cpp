#include <windows.h>

#include <algorithm>
#include <bitset>

#include "platform/cpu.hpp"

namespace quorvel::platform {

std::size_t usable_cpus() {
  std::size_t cpus = 0;
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  USHORT groups = 0;
  // A process that spans processor groups has no single mask that says it all; one that
  // does not (the usual case, and any process started with an affinity) has its mask.
  const BOOL spans_groups = ::GetProcessGroupAffinity(::GetCurrentProcess(), &groups, nullptr);
  if (!spans_groups && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER && groups > 1) {
    cpus = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  } else if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) &&
             process_mask != 0) {
    cpus =
        std::bitset<sizeof(DWORD_PTR) * 8>(static_cast<unsigned long long>(process_mask)).count();
  } else {
    cpus = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  }
  return std::clamp<std::size_t>(cpus, 1, k_max_usable_cpus);
}

}  // namespace quorvel::platform
