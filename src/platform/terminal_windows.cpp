#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/terminal.hpp"

namespace quorvel::platform {

std::optional<std::uint32_t> terminal_columns(Stream stream) {
  const HANDLE handle =
      ::GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      ::GetConsoleScreenBufferInfo(handle, &info) == 0)
    return std::nullopt;
  // The visible window, not the buffer, which may be far wider.
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  if (columns <= 0) return std::nullopt;
  return static_cast<std::uint32_t>(columns);
}

}  // namespace quorvel::platform
