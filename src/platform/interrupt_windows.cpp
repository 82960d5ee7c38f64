#include "platform/interrupt.hpp"
#include "platform/interrupt_blank.hpp"
#include "platform/windows_support.hpp"

namespace quorvel::platform {
namespace {

void write_safely(const char* bytes, std::size_t size) {
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  while (size > 0) {
    DWORD written = 0;
    if (::WriteFile(error, bytes, static_cast<DWORD>(size), &written, nullptr) == 0 || written == 0)
      return;
    bytes += written;
    size -= written;
  }
}

// The system calls this on a thread of its own. Returning FALSE hands the event on to the
// next handler, in the end the default one, which ends the process as it would have.
BOOL WINAPI blank_then_pass_on(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: {
      const std::size_t width = interrupt::line_width.exchange(0);
      if (width > 0) interrupt::blank_line(width, write_safely);
      break;
    }
    default:
      break;
  }
  return FALSE;
}

}  // namespace

LineBlankedOnInterrupt::LineBlankedOnInterrupt() {
  interrupt::line_width.store(0);
  (void)::SetConsoleCtrlHandler(blank_then_pass_on, TRUE);
}

LineBlankedOnInterrupt::~LineBlankedOnInterrupt() {
  (void)::SetConsoleCtrlHandler(blank_then_pass_on, FALSE);
  interrupt::line_width.store(0);
}

void LineBlankedOnInterrupt::set_width(std::size_t columns) {
  interrupt::line_width.store(columns);
}

}  // namespace quorvel::platform
