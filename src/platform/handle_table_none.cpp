#include "platform/handle_table.hpp"

namespace quorvel::platform {

// For the backends whose threads have no handle table of their own to move to (plain
// POSIX, Windows): every thread keeps to the process's, and nothing is copied.
HandleTables::HandleTables() noexcept = default;
HandleTables::~HandleTables() = default;

bool HandleTables::move_this_thread() const noexcept {
  return false;
}

util::Result<Handle> HandleTables::copy(const Handle&) const {
  return util::Error("no thread has a handle table of its own here");
}

}  // namespace quorvel::platform
