#pragma once

#include <cstdint>
#include <optional>

namespace quorvel::platform {

// The most address space this process may map, in bytes, when the system sets a limit.
std::optional<std::uint64_t> address_space_limit();

}  // namespace quorvel::platform
