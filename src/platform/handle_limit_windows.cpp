#include "platform/handle_limit.hpp"

namespace quorvel::platform {

// A process's kernel handles are bounded only by memory (about sixteen million), far
// beyond what a walk keeps open.
std::optional<std::size_t> open_handle_limit() {
  return std::nullopt;
}

// Nothing to make room in ahead: Windows grows a process's handle table as handles open.
void reserve_handles(std::size_t) noexcept {}

}  // namespace quorvel::platform
