#pragma once

// What each backend provides for the portable reopen_ancestor; nothing outside
// src/platform includes this.

#include <cstddef>

#include "platform/handle.hpp"
#include "util/error.hpp"

namespace quorvel::platform::backend {

// Opens the directory `levels` levels above the open directory `child` now, by the
// system's own record of it rather than by a path: ".." on POSIX, the handle's current
// path on Windows.
util::Result<Handle> open_ancestor_of(const Handle& child, std::size_t levels);

}  // namespace quorvel::platform::backend
