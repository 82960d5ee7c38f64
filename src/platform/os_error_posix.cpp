#include <cerrno>
#include <cstring>
#include <string>

#include "platform/os_error.hpp"

namespace quorvel::platform {
namespace {

// strerror_r comes in two forms: the GNU one returns the message (which need not be in
// the buffer), the XSI one fills the buffer and returns 0. Overloads pick the right reading.
[[maybe_unused]] const char* message_of(const char* returned, const char*) {
  return returned;
}
[[maybe_unused]] const char* message_of(int returned, const char* buffer) {
  return returned == 0 ? buffer : nullptr;
}

}  // namespace

std::string OsError::text() const {
  char buffer[256];
  buffer[0] = '\0';
  const char* message = message_of(::strerror_r(code_, buffer, sizeof buffer), buffer);
  std::string out = message != nullptr && message[0] != '\0'
                        ? std::string(message)
                        : "Unknown error " + std::to_string(code_);
  out.append(" (os error ").append(std::to_string(code_)).append(")");
  return out;
}

OsError OsError::last() noexcept {
  return OsError(errno);
}

}  // namespace quorvel::platform
