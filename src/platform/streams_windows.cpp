#include "platform/os_error.hpp"
#include "platform/streams.hpp"
#include "platform/windows_support.hpp"

namespace quorvel::platform {
namespace {

HANDLE handle_of_stream(Stream stream) {
  return ::GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool is_console(HANDLE handle, DWORD& mode) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetConsoleMode(handle, &mode) != 0;
}

// A console shows text by characters, not bytes: the UTF-8 is converted once and written
// through the Unicode interface, in pieces that never split a surrogate pair.
util::Status write_console(HANDLE console, std::string_view text) {
  const NativeString wide = from_text(text);
  constexpr std::size_t k_piece = 8192;
  std::size_t at = 0;
  while (at < wide.size()) {
    std::size_t count = std::min(k_piece, wide.size() - at);
    if (at + count < wide.size() && wide[at + count - 1] >= 0xD800 &&
        wide[at + count - 1] <= 0xDBFF)
      --count;
    DWORD written = 0;
    if (::WriteConsoleW(console, wide.data() + at, static_cast<DWORD>(count), &written, nullptr) ==
        0)
      return OsError::last().error();
    if (written == 0) return os_error(ERROR_WRITE_FAULT);
    at += written;
  }
  return {};
}

}  // namespace

namespace windows {

util::Status write_all_handle(HANDLE handle, std::string_view text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
    DWORD written = 0;
    if (::WriteFile(handle, data, chunk, &written, nullptr) == 0) return OsError::last().error();
    if (written == 0) return os_error(ERROR_WRITE_FAULT);
    data += written;
    left -= written;
  }
  return {};
}

}  // namespace windows

util::Status write_all(Stream stream, std::string_view text) {
  const HANDLE handle = handle_of_stream(stream);
  DWORD mode = 0;
  if (is_console(handle, mode)) return write_console(handle, text);
  return windows::write_all_handle(handle, text);
}

// A console counts as a terminal only when it understands escape sequences, which we
// switch on here; an older console would print them as they are, so it gets no styling.
bool is_terminal(Stream stream) {
  const HANDLE handle = handle_of_stream(stream);
  DWORD mode = 0;
  if (!is_console(handle, mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  return ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace quorvel::platform
