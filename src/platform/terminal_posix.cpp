/*
 * Asks the terminal driver for the window size; a width of zero counts as no answer.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/terminal.hpp"

namespace quorvel::platform {

std::optional<std::uint32_t> terminal_columns(Stream stream) {
  const int fd = stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO;
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

}  // namespace quorvel::platform
