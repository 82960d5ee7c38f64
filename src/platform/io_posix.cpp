/*
 * Wraps POSIX calls for output and process settings. write_all returns success only once every
 * byte is written; after ignore_broken_pipe_signal, a closed pipe reaches it as an ordinary write
 * error.
 */
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/fs.hpp"
#include "platform/io.hpp"

namespace quorvel::platform {

util::Status write_all(int fd, std::string_view text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t put = ::write(fd, data, left);
    if (put < 0) {
      // Interrupted before any byte went out, so the same range is tried again.
      if (errno == EINTR) continue;
      return io_error(errno);
    }
    data += put;
    left -= static_cast<std::size_t>(put);
  }
  return {};
}

void ignore_broken_pipe_signal() {
  std::signal(SIGPIPE, SIG_IGN);
}

bool is_terminal(int fd) {
  return ::isatty(fd) == 1;
}

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace quorvel::platform
