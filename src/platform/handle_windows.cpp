/*
 * Closes handles with CloseHandle on what release() hands over: reset() ignores a failure, close()
 * returns it, and both do nothing without a valid handle.
 */
#include "platform/handle.hpp"
#include "platform/os_error.hpp"
#include "platform/windows_support.hpp"

namespace quorvel::platform {

void Handle::reset() noexcept {
  if (valid()) (void)::CloseHandle(reinterpret_cast<HANDLE>(release()));
}

util::Status Handle::close() {
  if (!valid()) return {};
  if (::CloseHandle(reinterpret_cast<HANDLE>(release())) == 0) return OsError::last().error();
  return {};
}

}  // namespace quorvel::platform
