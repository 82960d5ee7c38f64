/*
 * Lists a directory through a readdir stream opened on the first next() call. The stream is built
 * on a duplicate because closedir closes the descriptor it owns, and the borrowed one must outlive
 * it. Each call hands out one member, and the end or a read error destroys the state and with it
 * the stream.
 */
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/listing.hpp"
#include "platform/os_error.hpp"
#include "platform/posix_support.hpp"

namespace quorvel::platform {

// readdir through a stream of its own over a duplicate of the borrowed handle, which
// stays the walk's to open members through.
struct DirectoryListing::State {
  DIR* stream = nullptr;
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (stream != nullptr) (void)::closedir(stream);
  }
};

DirectoryListing::DirectoryListing(const Handle& dir) : dir_(&dir) {}
DirectoryListing::DirectoryListing(DirectoryListing&& other) noexcept = default;
DirectoryListing& DirectoryListing::operator=(DirectoryListing&& other) noexcept = default;
DirectoryListing::~DirectoryListing() = default;

util::Result<bool> DirectoryListing::next(Member& out) {
  if (!state_) {
    const int copy = ::fcntl(posix::fd_of(*dir_), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return os_error(errno);
    DIR* stream = ::fdopendir(copy);
    if (stream == nullptr) {
      // close may overwrite errno, so the fdopendir failure is saved first.
      const int errnum = errno;
      (void)::close(copy);
      return os_error(errnum);
    }
    state_.reset(new State);
    state_->stream = stream;
  }
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const struct dirent* d = ::readdir(state_->stream);
    if (d == nullptr) {
      const int errnum = errno;
      state_.reset();
      if (errnum != 0) return os_error(errnum);
      return false;
    }
    const char* name = d->d_name;
    if (posix::is_dot_or_dot_dot(name)) continue;
    out.name = NativeStringView(name);
#if defined(DT_UNKNOWN)
    out.type = posix::type_of_dirent(d->d_type);
#else
    out.type = FileType::unknown;
#endif
    return true;
  }
}

}  // namespace quorvel::platform
