#include <string>

#include "platform/native_string.hpp"
#include "platform/os_error.hpp"
#include "platform/windows_support.hpp"

namespace quorvel::platform {

std::string OsError::text() const {
  const auto code = static_cast<DWORD>(code_);
  wchar_t buffer[512];
  DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  // The system ends its messages with a line break, which has no place inside our lines;
  // its wording, final period included, stays as it is.
  while (length > 0 &&
         (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' || buffer[length - 1] == L' '))
    --length;
  std::string out = length > 0 ? to_text(NativeStringView(buffer, length))
                               : "Unknown error " + std::to_string(code_);
  out.append(" (os error ").append(std::to_string(code_)).append(")");
  return out;
}

OsError OsError::last() noexcept {
  return OsError(static_cast<int>(::GetLastError()));
}

namespace windows {

util::Error nt_error(NTSTATUS status) {
  return os_error(static_cast<int>(::RtlNtStatusToDosError(status)));
}

}  // namespace windows

}  // namespace quorvel::platform
