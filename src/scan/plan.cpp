#include "scan/plan.hpp"

#include <algorithm>

#include "platform/limits.hpp"

namespace quorvel::scan {
namespace {

// Handles left for what opens besides the walk while it runs (the standard streams if
// they were closed, a reopen in flight).
constexpr std::size_t k_handles_spared = 4;
// What one thread holds at once, at the most: a file it reads, the directory it lists
// and the parent it opened that directory in, and one reopened on the way back up.
constexpr std::size_t k_handles_per_thread = 4;
// Directory handles each of many threads may hold where the limit allows: more than the
// directories on the way down to the deepest object, with the ones it has yet to come
// back to, in any tree but a pathological one.
constexpr std::size_t k_listings_per_thread = 256;

bool binding(const std::optional<std::uint64_t>& limit,
             const std::optional<std::uint64_t>& capacity) {
  return limit && (!capacity || *limit < *capacity);
}

ThreadPlan one_thread(std::size_t cpus, std::optional<std::size_t> free_handles) {
  ThreadPlan plan;
  plan.cpus = cpus;
  plan.directory_handles = k_one_thread_listings;
  // One for the file being read; the listings get the rest, two at the least, which a
  // walk needs to open anything below the root (the run's opens fail where even those
  // are not there, as they would anyway).
  if (free_handles)
    plan.directory_handles = std::clamp<std::size_t>(*free_handles > 1 ? *free_handles - 1 : 0, 2,
                                                     k_one_thread_listings);
  return plan;
}

}  // namespace

ThreadPlan plan_threads(const MachineLimits& machine) {
  std::size_t cpus = std::max<std::size_t>(machine.affinity_cpus, 1);
  if (machine.quota_cpus) cpus = std::min(cpus, std::max<std::size_t>(*machine.quota_cpus, 1));
  cpus = std::min(cpus, k_max_threads);
  std::optional<std::size_t> free_handles;
  if (machine.handle_limit) {
    const std::size_t used = machine.handles_open + k_handles_spared;
    free_handles = *machine.handle_limit > used ? *machine.handle_limit - used : 0;
  }
  if (cpus <= 1 || binding(machine.address_space_limit, machine.memory_capacity) ||
      binding(machine.data_limit, machine.memory_capacity))
    return one_thread(cpus, free_handles);
  ThreadPlan plan;
  plan.cpus = cpus;
  plan.threads = cpus;
  plan.stack_bytes = k_thread_stack_bytes;
  if (free_handles) {
    plan.threads = std::min(cpus, *free_handles / k_handles_per_thread);
    if (plan.threads <= 1) return one_thread(cpus, free_handles);
  }
  plan.directory_handles = k_listings_per_thread * plan.threads;
  // Each thread's file aside, the rest may be directories.
  if (free_handles)
    plan.directory_handles = std::min(plan.directory_handles, *free_handles - plan.threads);
  return plan;
}

MachineLimits read_machine_limits() {
  MachineLimits machine;
  machine.affinity_cpus = platform::affinity_cpus();
  // One CPU cannot be lowered further; spare the control files.
  if (machine.affinity_cpus > 1) machine.quota_cpus = platform::quota_cpus();
  machine.handle_limit = platform::open_handle_limit();
  if (machine.handle_limit) machine.handles_open = platform::open_handle_count().value_or(0);
  machine.address_space_limit = platform::address_space_limit();
  machine.data_limit = platform::data_limit();
  machine.memory_capacity = platform::memory_capacity();
  return machine;
}

}  // namespace quorvel::scan
