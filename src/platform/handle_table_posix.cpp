#include "platform/handle_table.hpp"

namespace quorvel::platform {

// Plain POSIX gives a process one table of descriptors, which every thread shares.
bool move_to_own_handle_table() noexcept {
  return false;
}

}  // namespace quorvel::platform
