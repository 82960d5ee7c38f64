#include "platform/handle_table.hpp"

namespace quorvel::platform {

// Plain POSIX has no handle table for one thread alone: every thread keeps to the
// process's, and nothing is copied.
HandleTables::HandleTables() noexcept = default;
HandleTables::~HandleTables() = default;

bool HandleTables::move_this_thread() const noexcept {
  return false;
}

util::Result<Handle> HandleTables::copy(const Handle&) const {
  return util::Error("no thread has a handle table of its own here");
}

}  // namespace quorvel::platform
