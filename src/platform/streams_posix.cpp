#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.hpp"
#include "platform/posix_support.hpp"
#include "platform/streams.hpp"

namespace quorvel::platform {
namespace {

int fd_of_stream(Stream stream) {
  return stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

namespace posix {

util::Status write_all_fd(int fd, std::string_view text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t put = ::write(fd, data, left);
    if (put < 0) {
      if (errno == EINTR) continue;
      // A descriptor its opener made non-blocking takes what fits and then refuses more:
      // the rest waits until the reader has taken some.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        struct pollfd writable = {fd, POLLOUT, 0};
        if (::poll(&writable, 1, -1) < 0 && errno != EINTR) return os_error(errno);
        continue;
      }
      return os_error(errno);
    }
    data += put;
    left -= static_cast<std::size_t>(put);
  }
  return {};
}

}  // namespace posix

util::Status write_all(Stream stream, std::string_view text) {
  return posix::write_all_fd(fd_of_stream(stream), text);
}

bool is_terminal(Stream stream) {
  return ::isatty(fd_of_stream(stream)) == 1;
}

}  // namespace quorvel::platform
