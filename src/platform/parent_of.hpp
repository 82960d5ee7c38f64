#pragma once

// What each backend provides for the portable reopen_parent; nothing outside src/platform
// includes this.

#include "platform/handle.hpp"
#include "util/error.hpp"

namespace quorvel::platform::backend {

// Opens the directory that holds the open directory `child` now, by the system's own
// record of it rather than by a path: ".." on POSIX, the handle's current path on Windows.
util::Result<Handle> open_parent_of(const Handle& child);

}  // namespace quorvel::platform::backend
