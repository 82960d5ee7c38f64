#pragma once

#include <cstddef>
#include <optional>

namespace quorvel::platform {

// How many handles this process may hold open at once, or none when the system sets no
// limit worth counting against.
std::optional<std::size_t> open_handle_limit();

}  // namespace quorvel::platform
