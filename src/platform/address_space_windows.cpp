#include "platform/address_space.hpp"

namespace quorvel::platform {

// A process's address space is limited only through a job object's memory limit, which
// commits rather than maps; none is reported.
std::optional<std::uint64_t> address_space_limit() {
  return std::nullopt;
}

}  // namespace quorvel::platform
