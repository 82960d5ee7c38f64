#pragma once

#include <cstdint>
#include <optional>

namespace quorvel::platform {

// Physical memory plus swap in bytes, or none when the system does not say. No single
// buffer larger than this can ever be filled; refusing it up front matters because an
// allocation the kernel overcommits may succeed and the process be killed later instead.
std::optional<std::uint64_t> memory_capacity();

}  // namespace quorvel::platform
