#pragma once

#include "platform/handle.hpp"
#include "util/error.hpp"

namespace quorvel::platform {

// Lets threads that open files of their own keep them in a handle table of their own.
//
// On Linux every open and every close takes the lock of the process's descriptor table,
// and with a dozen threads opening and closing small files, waiting for that lock becomes
// a large part of what they do. A thread that moves to a table of its own opens, reads and
// closes without meeting the others there; what it needs of the rest of the process (the
// directories it opens files in) it reaches through copies in its own table, each a
// second handle to the same open directory. Elsewhere no thread moves, and every handle
// is used as it is.
//
// A thread that has moved must never use or close a handle of the process's table itself:
// in its own table the same number names something else, or nothing.
class HandleTables {
 public:
  // Made on a thread that uses the process's table, before any thread moves; destroyed
  // there too, once every thread that moved is gone.
  HandleTables() noexcept;
  HandleTables(const HandleTables&) = delete;
  HandleTables& operator=(const HandleTables&) = delete;
  ~HandleTables();

  // Moves the calling thread to a table of its own, which keeps only the standard
  // streams; false, with nothing changed, where the system cannot or copy() could not
  // reach the process's table from there.
  [[nodiscard]] bool move_this_thread() const noexcept;
  // On a thread that moved: a handle in its own table to what `shared`, open in the
  // process's table, is open to.
  [[nodiscard]] util::Result<Handle> copy(const Handle& shared) const;

 private:
  Handle::Raw process_ = Handle::k_none;  // where the system has one: the process itself
};

}  // namespace quorvel::platform
