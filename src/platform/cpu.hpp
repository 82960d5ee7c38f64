#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel::platform {

// More workers than this gain nothing: one thread lists the directories and feeds them,
// and past a few dozen readers that thread, not the CPUs, sets the pace, while every
// worker still costs a thread and a read buffer of up to the byte cap.
inline constexpr std::size_t k_max_usable_cpus = 32;

// How many CPUs this process may run on: its affinity mask (so a process pinned to one
// CPU gets 1), lowered to a CPU quota of its control group where one is set, and at most
// k_max_usable_cpus. Never 0.
std::size_t usable_cpus();

// The whole CPUs a quota of `quota` microseconds per `period` allows, rounded up (a
// quota of 1.5 CPUs keeps two busy half the time); none for no quota or nonsense.
std::optional<std::size_t> cpus_for_quota(std::int64_t quota, std::int64_t period);

// A control group's "cpu.max" text ("max 100000", "150000 100000") as whole CPUs.
std::optional<std::size_t> cpus_for_cpu_max(std::string_view text);

}  // namespace quorvel::platform
