#include <sys/syscall.h>
#include <unistd.h>

#include "platform/handle_table.hpp"

#if __has_include(<linux/close_range.h>)
#include <linux/close_range.h>
#endif

// Not under ThreadSanitizer, which follows descriptors by number, as if the process had
// one table, and would take one thread's descriptor for another's.
#if defined(__NR_close_range) && defined(CLOSE_RANGE_UNSHARE)
#define QUORVEL_OWN_TABLES 1
#endif
#if defined(__SANITIZE_THREAD__)
#undef QUORVEL_OWN_TABLES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#undef QUORVEL_OWN_TABLES
#endif
#endif

namespace quorvel::platform {

bool move_to_own_handle_table() noexcept {
#if defined(QUORVEL_OWN_TABLES)
  // The new table starts as a copy of the shared one (Linux 5.9), less everything above
  // the standard streams, which the copy closes at once; the shared table, record locks
  // included, stays as it was.
  return ::syscall(__NR_close_range, 3U, ~0U, CLOSE_RANGE_UNSHARE) == 0;
#else
  return false;
#endif
}

}  // namespace quorvel::platform
