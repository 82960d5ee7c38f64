#include "platform/memory.hpp"

namespace quorvel::platform {

// Plain POSIX has no call that makes pages present without writing them.
void populate(void*, std::size_t) noexcept {}

}  // namespace quorvel::platform
