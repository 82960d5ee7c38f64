#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/handle_table.hpp"
#include "platform/os_error.hpp"
#include "platform/posix_support.hpp"

#if __has_include(<linux/close_range.h>)
#include <linux/close_range.h>
#endif

// Threads move only where the kernel headers name the calls, and not under
// ThreadSanitizer, which follows descriptors by number, as if the process had one table,
// and would take one thread's descriptor for another's.
#if defined(__NR_pidfd_open) && defined(__NR_pidfd_getfd) && defined(__NR_close_range) && \
    defined(CLOSE_RANGE_UNSHARE)
#define QUORVEL_THREADS_MOVE 1
#endif
#if defined(__SANITIZE_THREAD__)
#undef QUORVEL_THREADS_MOVE
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#undef QUORVEL_THREADS_MOVE
#endif
#endif

namespace quorvel::platform {

#if defined(QUORVEL_THREADS_MOVE)
namespace {

int copy_from(int process, int fd) {
  return static_cast<int>(::syscall(__NR_pidfd_getfd, process, fd, 0));
}

}  // namespace
#endif

// The process is reached through a pidfd, and a handle of its table copied with
// pidfd_getfd (Linux 5.6), which a seccomp policy may refuse; a thread moves with
// close_range (Linux 5.9). Each is tried here first, so that a thread never moves to a
// table from which it cannot reach the directories it needs.
HandleTables::HandleTables() noexcept {
#if defined(QUORVEL_THREADS_MOVE)
  const int process = static_cast<int>(::syscall(__NR_pidfd_open, ::getpid(), 0));
  if (process < 0) return;
  const int probe = copy_from(process, process);
  // An empty range closes nothing: it only asks whether the call is there.
  if (probe < 0 || ::syscall(__NR_close_range, ~0U, ~0U, 0) != 0) {
    if (probe >= 0) ::close(probe);
    ::close(process);
    return;
  }
  ::close(probe);
  process_ = process;
#endif
}

HandleTables::~HandleTables() {
  if (process_ != Handle::k_none) ::close(static_cast<int>(process_));
}

bool HandleTables::move_this_thread() const noexcept {
  if (process_ == Handle::k_none) return false;
#if defined(QUORVEL_THREADS_MOVE)
  const int process = static_cast<int>(process_);
  // The new table starts as a copy of the descriptors up to the process's own and the
  // standard streams, which the kernel copies alone when the range closed runs to the
  // end; the others among them are closed in the new table right away. Closing a copy
  // leaves the process's table, its record locks included, as it was.
  const unsigned keep = static_cast<unsigned>(std::max(process, 2));
  if (::syscall(__NR_close_range, keep + 1, ~0U, CLOSE_RANGE_UNSHARE) != 0) return false;
  if (process > 3) (void)::syscall(__NR_close_range, 3U, static_cast<unsigned>(process - 1), 0);
  return true;
#else
  return false;
#endif
}

util::Result<Handle> HandleTables::copy(const Handle& shared) const {
#if defined(QUORVEL_THREADS_MOVE)
  const int fd = copy_from(static_cast<int>(process_), posix::fd_of(shared));
  if (fd < 0) return os_error(errno);
  return Handle(fd);
#else
  (void)shared;
  return os_error(ENOSYS);
#endif
}

}  // namespace quorvel::platform
