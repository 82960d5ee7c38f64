#include <windows.h>

#include <algorithm>
#include <bitset>

#include "platform/limits.hpp"

namespace quorvel::platform {

std::size_t affinity_cpus() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  USHORT groups = 0;
  // A process that spans processor groups has no single mask that says it all; one that
  // does not (the usual case, and any process started with an affinity) has its mask.
  const BOOL spans_groups = ::GetProcessGroupAffinity(::GetCurrentProcess(), &groups, nullptr);
  if (!spans_groups && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER && groups > 1)
    return std::max<std::size_t>(1, ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) &&
      process_mask != 0)
    return std::bitset<sizeof(DWORD_PTR) * 8>(static_cast<unsigned long long>(process_mask))
        .count();
  return std::max<std::size_t>(1, ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
}

// A job object's CPU rate is not read: it throttles rather than limits CPUs.
std::optional<std::size_t> quota_cpus(const std::string&) {
  return std::nullopt;
}

// A process's kernel handles are bounded only by memory (about sixteen million), far
// beyond what a walk keeps open.
std::optional<std::size_t> open_handle_limit() {
  return std::nullopt;
}

std::optional<std::size_t> open_handle_count() {
  return std::nullopt;
}

// Nothing to make room in ahead: Windows grows a process's handle table as handles open.
void reserve_handles(std::size_t) noexcept {}

// A process's address space and data are limited only through a job object's memory
// limit, which commits rather than maps; none is reported.
std::optional<std::uint64_t> address_space_limit() {
  return std::nullopt;
}

std::optional<std::uint64_t> data_limit() {
  return std::nullopt;
}

// The first thread's stack is what the program was linked with, not a limit to read.
std::optional<std::uint64_t> stack_limit() {
  return std::nullopt;
}

std::optional<std::uint64_t> memory_capacity() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (::GlobalMemoryStatusEx(&status) == 0) return std::nullopt;
  // The commit limit is physical memory plus the paging files: all that can ever be
  // committed, as memory plus swap is elsewhere.
  return std::max<std::uint64_t>(status.ullTotalPageFile, status.ullTotalPhys);
}

}  // namespace quorvel::platform
