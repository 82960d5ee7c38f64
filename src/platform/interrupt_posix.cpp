#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/interrupt.hpp"
#include "platform/interrupt_blank.hpp"

namespace quorvel::platform {
namespace {

constexpr int k_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t k_count = sizeof k_signals / sizeof k_signals[0];

// What each signal did before; read only by the thread that installs and restores.
struct sigaction g_previous[k_count];
bool g_installed[k_count] = {};

// write(2) alone, since nothing else may run in a signal handler; a terminal that takes
// nothing more is given up on, as the process is about to end anyway.
void write_safely(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDERR_FILENO, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

extern "C" void blank_then_end(int signal_number) {
  const int saved_errno = errno;
  const std::size_t width = interrupt::line_width.exchange(0);
  if (width > 0) interrupt::blank_line(width, write_safely);
  // The default action again, and the signal sent once more: it stays blocked while this
  // handler runs and ends the process the moment the handler returns.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  ::raise(signal_number);
  errno = saved_errno;
}

}  // namespace

LineBlankedOnInterrupt::LineBlankedOnInterrupt() {
  interrupt::line_width.store(0);
  struct sigaction action {};
  action.sa_handler = blank_then_end;
  sigemptyset(&action.sa_mask);
  for (const int s : k_signals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < k_count; ++i) {
    // A signal the process was told to ignore (nohup, a background job) stays ignored.
    if (::sigaction(k_signals[i], nullptr, &g_previous[i]) != 0) continue;
    if (g_previous[i].sa_handler == SIG_IGN) continue;
    g_installed[i] = ::sigaction(k_signals[i], &action, nullptr) == 0;
  }
}

LineBlankedOnInterrupt::~LineBlankedOnInterrupt() {
  for (std::size_t i = 0; i < k_count; ++i) {
    if (g_installed[i]) ::sigaction(k_signals[i], &g_previous[i], nullptr);
    g_installed[i] = false;
  }
  interrupt::line_width.store(0);
}

void LineBlankedOnInterrupt::set_width(std::size_t columns) {
  interrupt::line_width.store(columns);
}

}  // namespace quorvel::platform
