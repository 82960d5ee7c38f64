#include <unistd.h>

#include <cerrno>

#include "platform/handle.hpp"
#include "platform/os_error.hpp"

namespace quorvel::platform {

void Handle::reset() noexcept {
  if (valid()) (void)::close(static_cast<int>(release()));
}

util::Status Handle::close() {
  if (!valid()) return {};
  // The descriptor is gone after close() whatever it returns, EINTR included (Linux and
  // the BSDs); retrying could close a descriptor another thread just opened.
  if (::close(static_cast<int>(release())) != 0 && errno != EINTR) return os_error(errno);
  return {};
}

}  // namespace quorvel::platform
