#pragma once

namespace quorvel::util {

// Memory held back from the start of the process for the moment an allocation fails:
// throwing std::bad_alloc itself needs a little memory, and where none is left the
// runtime would end the process at once instead of letting the run report "out of
// memory". The first failure gives the reserve back, so the exception, the unwinding and
// the error report have room; restore() takes it again once the run has recovered from a
// failure it handles (a file too large to read, say).
//
// install() comes first in main, before anything else allocates; it sets the process's
// new-handler. Where not even the reserve can be had, there is no memory to throw with:
// a failure then calls `last_resort`, which must end the process without allocating.
using LastResort = void (*)() noexcept;
void install_out_of_memory_reserve(LastResort last_resort) noexcept;
void restore_out_of_memory_reserve() noexcept;

}  // namespace quorvel::util
