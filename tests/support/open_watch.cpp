/*
 * Counts opens of a path through inotify. The constructor sets the watch, the kernel queues events
 * from then on, and take_events moves them into the running count that opens and wait_for_open
 * read.
 */
#include "support/open_watch.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quorvel::testing {

OpenWatch::OpenWatch(const std::string& path) {
  // Non-blocking, so the read loop in take_events ends when the queue is empty.
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0 || ::inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0)
    throw std::runtime_error("cannot watch " + path + ": " + std::strerror(errno));
}

OpenWatch::~OpenWatch() {
  if (fd_ >= 0) ::close(fd_);
}

void OpenWatch::take_events(int timeout_ms) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return;
  alignas(inotify_event) char buf[4096];
  for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
      if ((event->mask & IN_OPEN) != 0) ++opens_;
      // Events vary in length: a header, then len bytes of name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

int OpenWatch::opens() {
  take_events(0);
  return opens_;
}

bool OpenWatch::wait_for_open(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Opens queued before the call count too. The remaining time is worked out anew each round, so
  // an early wake-up does not extend the limit.
  while (opens() == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    take_events(static_cast<int>(left.count()));
  }
  return true;
}

}  // namespace quorvel::testing
