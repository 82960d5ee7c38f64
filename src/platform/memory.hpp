#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorvel::platform {

// Physical memory plus swap in bytes, or none when the system does not say. No single
// buffer larger than this can ever be filled; refusing it up front matters because an
// allocation the kernel overcommits may succeed and the process be killed later instead.
std::optional<std::uint64_t> memory_capacity();

// Makes the pages of [at, at + bytes), memory this process has allocated, present and
// writable now, on the calling thread, without changing a byte of them: what the first
// write to each page would otherwise do on the thread that writes it. A hint only; where
// the system has no such call it does nothing.
void populate(void* at, std::size_t bytes) noexcept;

}  // namespace quorvel::platform
