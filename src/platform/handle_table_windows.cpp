#include "platform/handle_table.hpp"

namespace quorvel::platform {

// A Windows process has one table of handles, which every thread shares.
bool move_to_own_handle_table() noexcept {
  return false;
}

}  // namespace quorvel::platform
