#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorvel::scan {

// What the machine allows this process, as read once at the start of a run.
struct MachineLimits {
  std::size_t affinity_cpus = 1;
  std::optional<std::size_t> quota_cpus;    // a control group's CPU quota, in whole CPUs
  std::optional<std::size_t> handle_limit;  // how many handles may be open at once
  std::size_t handles_open = 0;             // open already, inherited ones among them
  std::optional<std::uint64_t> address_space_limit;
  std::optional<std::uint64_t> data_limit;
  std::optional<std::uint64_t> memory_capacity;  // physical memory plus swap
};

// How a run uses the machine: how many threads, how many directory handles the walk may
// hold open at once, and the stack each thread gets.
struct ThreadPlan {
  std::size_t threads = 1;
  std::size_t cpus = 1;  // the CPUs the threads share; idle threads spin only if each has one
  std::size_t directory_handles = 10;
  std::size_t stack_bytes = std::size_t{1} << 20;

  [[nodiscard]] bool spin() const { return threads > 1 && threads <= cpus; }
};

// One thread keeps at most this many directory listings open at once.
inline constexpr std::size_t k_one_thread_listings = 10;
// A thread's stack: the walk, the sort and the reports use little of it, and none of them
// recurses once per level of the tree.
inline constexpr std::size_t k_thread_stack_bytes = std::size_t{1} << 20;
// The most threads worth starting: past this, the page cache and the kernel's locks, not
// the CPUs, set the pace, and every thread still costs a stack and a read buffer.
inline constexpr std::size_t k_max_threads = 64;

// The plan for a machine; a pure function of what it is given, so every rule is tested
// by a table. The rules:
// - a thread per CPU of the affinity mask, fewer under a CPU quota;
// - one thread under a limit on address space or data below what the machine has:
//   every thread's stack, read buffer and allocator arena would come out of what one
//   thread has for its files and its report, so a run that fits on one might not on many;
// - under a handle limit, the handles not already open are shared out so that no open
//   ever fails for want of one: each thread holds a file and a few directories at once,
//   and fewer threads are started where that does not fit; one thread keeps at most ten
//   directory listings open, and fewer where the limit is lower still.
ThreadPlan plan_threads(const MachineLimits& machine);

// The machine this process runs on.
MachineLimits read_machine_limits();

}  // namespace quorvel::scan
