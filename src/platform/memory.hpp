#pragma once

#include <cstddef>

namespace quorvel::platform {

// Makes the pages of [at, at + bytes), memory this process has allocated and not yet
// written, present and writable now, on the calling thread, without changing a byte of
// them: what the first write to each page would otherwise do on the thread that writes
// it. A hint only; where the system has no such call it does nothing.
void populate(void* at, std::size_t bytes) noexcept;

}  // namespace quorvel::platform
