#pragma once

#include <cstddef>
#include <optional>

namespace quorvel::platform {

// How many handles this process may hold open at once, or none when the system sets no
// limit worth counting against.
std::optional<std::size_t> open_handle_limit();

// Makes room in this process's table of open handles for the first `count` of them (at
// most the limit above) without opening any, so that opening that many later never has
// to grow the table. Where threads of the process are running, growing it makes the
// kernel wait out every reader of the old table first, and every thread that opens
// something waits with it; before the first thread starts, growing costs nothing. Where
// there is no such table, or the system refuses, it does nothing.
void reserve_handles(std::size_t count) noexcept;

}  // namespace quorvel::platform
