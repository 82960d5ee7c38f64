/*
 * Lists a directory by reading batches of raw records straight from the borrowed handle and
 * handing them out one per next() call. The state is created on first use, and a new batch is
 * fetched only once pos reaches end. At the end of the directory the state is freed, while an
 * error leaves it in place with nothing left to hand out.
 */
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/listing.hpp"
#include "platform/os_error.hpp"
#include "platform/posix_support.hpp"

namespace quorvel::platform {

namespace {

constexpr std::size_t k_buffer_size = 32 * 1024;

}  // namespace

// getdents64 fills a buffer with many records per system call, a fraction of what one
// readdir call per member costs.
struct DirectoryListing::State {
  std::size_t pos = 0;
  std::size_t end = 0;
  // Not zero-filled: getdents writes what is read.
  alignas(struct dirent64) char buffer[k_buffer_size];
};

DirectoryListing::DirectoryListing(const Handle& dir) : dir_(&dir) {}
DirectoryListing::DirectoryListing(DirectoryListing&& other) noexcept = default;
DirectoryListing& DirectoryListing::operator=(DirectoryListing&& other) noexcept = default;
DirectoryListing::~DirectoryListing() = default;

util::Result<bool> DirectoryListing::next(Member& out) {
  if (!state_) state_.reset(new State);
  State& state = *state_;
  for (;;) {
    if (state.pos < state.end) {
      const auto* d = reinterpret_cast<const struct dirent64*>(state.buffer + state.pos);
      // Records vary in length, so only d_reclen leads to the next; moving on first lets the skip
      // of "." and ".." simply continue.
      state.pos += d->d_reclen;
      const char* name = d->d_name;
      if (posix::is_dot_or_dot_dot(name)) continue;
      out.name = NativeStringView(name);
      out.type = posix::type_of_dirent(d->d_type);
      return true;
    }
    long got;
    do {
      got = ::syscall(SYS_getdents64, posix::fd_of(*dir_), state.buffer, k_buffer_size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return os_error(errno);
    if (got == 0) {
      state_.reset();
      return false;
    }
    state.pos = 0;
    state.end = static_cast<std::size_t>(got);
  }
}

}  // namespace quorvel::platform
