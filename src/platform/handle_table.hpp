#pragma once

namespace quorvel::platform {

// Moves the calling thread to a table of open handles of its own, which keeps only the
// standard streams; true where that was done. Every open and every close takes the lock
// of the table a process's threads share, and a dozen threads opening and closing small
// files spend much of their time waiting for it; a thread with a table of its own opens
// and closes without meeting the others. A handle it opens from then on means nothing to
// any other thread, and no handle of another thread means anything to it. Where the
// system has no such tables, or refuses the move, nothing changes.
[[nodiscard]] bool move_to_own_handle_table() noexcept;

}  // namespace quorvel::platform
