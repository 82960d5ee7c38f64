#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::platform {

// What this process may use, as the system tells it. Each reading stands alone; what
// the scan makes of them is decided above this layer.

// How many CPUs this process may run on: its affinity mask, or the CPUs online where the
// system has none. Never 0.
std::size_t affinity_cpus();

// The whole CPUs the tightest CPU quota of this process's control groups allows (its own
// group's or any ancestor's, version 1 or 2), or none where no quota is set. `root` is
// where the system's files are found ("/" on a real system; a fixture tree in tests).
std::optional<std::size_t> quota_cpus(const std::string& root = "/");

// The whole CPUs a quota of `quota` microseconds per `period` allows, rounded up (a
// quota of 1.5 CPUs keeps two busy half the time); none for no quota or nonsense.
std::optional<std::size_t> cpus_for_quota(std::int64_t quota, std::int64_t period);

// A control group's "cpu.max" text ("max 100000", "150000 100000") as whole CPUs.
std::optional<std::size_t> cpus_for_cpu_max(std::string_view text);

// How many handles this process may hold open at once, or none when the system sets no
// limit worth counting against.
std::optional<std::size_t> open_handle_limit();

// How many handles this process holds open now (those it inherited among them), or none
// where the system does not say.
std::optional<std::size_t> open_handle_count();

// Makes room in this process's table of open handles for the first `count` of them (at
// most the limit above) without opening any, so that opening that many later never has
// to grow the table. Where threads of the process are running, growing it makes the
// kernel wait out every reader of the old table first, and every thread that opens
// something waits with it; before the first thread starts, growing costs nothing. Where
// there is no such table, or the system refuses, it does nothing.
void reserve_handles(std::size_t count) noexcept;

// The most address space, and the most data (private writable memory), this process may
// map, in bytes, when the system sets such limits.
std::optional<std::uint64_t> address_space_limit();
std::optional<std::uint64_t> data_limit();

// The most stack the process's first thread may grow to, in bytes, when the system sets
// a limit (other threads get the stack they are started with).
std::optional<std::uint64_t> stack_limit();

// Physical memory plus swap in bytes, or none when the system does not say. No single
// buffer larger than this can ever be filled; refusing it up front matters because an
// allocation the kernel overcommits may succeed and the process be killed later instead.
std::optional<std::uint64_t> memory_capacity();

}  // namespace quorvel::platform
