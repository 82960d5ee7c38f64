/*
 * Carries out the file layer's work with POSIX system calls. Opens go through open_checked(),
 * which turns a descriptor into a Handle or errno into an error. Functions taking a name inside a
 * directory first pass it through NameBuffer, because the system calls want a terminated string
 * and a view has none. Metadata and identities are built from a stat structure by the same two
 * helpers, so a path, a directory member and an open handle give identities that can be compared.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/ancestor_of.hpp"
#include "platform/fs.hpp"
#include "platform/os_error.hpp"
#include "platform/posix_support.hpp"

namespace quorvel::platform {

namespace posix {

// Keeps the reason instead of throwing; callers test c_str() for null and then ask error(). The
// length check uses >= because the terminator needs one byte of the buffer.
NameBuffer::NameBuffer(NativeStringView name) {
  if (name.size() >= k_capacity) {
    errnum_ = ENAMETOOLONG;
  } else if (name.find('\0') != NativeStringView::npos) {
    errnum_ = EINVAL;
  } else {
    std::memcpy(data_, name.data(), name.size());
    data_[name.size()] = '\0';
    ok_ = true;
  }
}

util::Error NameBuffer::error() const {
  return os_error(errnum_);
}

}  // namespace posix

namespace {

using posix::fd_of;
using posix::NameBuffer;

FileType type_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return FileType::directory;
  if (S_ISREG(mode)) return FileType::regular;
  if (S_ISLNK(mode)) return FileType::symlink;
  return FileType::other;
}

// An inode number fits in 64 bits, so the high half of the file number stays 0.
FileIdentity identity_from(const struct stat& st) {
  return FileIdentity(static_cast<std::uint64_t>(st.st_dev), 0,
                      static_cast<std::uint64_t>(st.st_ino));
}

Metadata metadata_from(const struct stat& st) {
  return Metadata{.type = type_of_mode(st.st_mode),
                  .size = static_cast<std::uint64_t>(st.st_size),
                  .identity = identity_from(st)};
}

// A signal can interrupt an open, for which EINTR means try again. The mode 0666 counts only when
// flags contain O_CREAT, and the umask then narrows it.
util::Result<Handle> open_checked(int dir_fd, const char* name, int flags) {
  for (;;) {
    const int fd = ::openat(dir_fd, name, flags | O_CLOEXEC, 0666);
    if (fd >= 0) return Handle(fd);
    if (errno != EINTR) return os_error(errno);
  }
}

constexpr int k_directory_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
// O_NONBLOCK lets the open of a FIFO without a writer return at once, and O_NOCTTY keeps a
// terminal from becoming the process's controlling one.
constexpr int k_file_flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

util::Result<Handle> open_at(const Handle& dir, NativeStringView name, int flags) {
  const NameBuffer c_name(name);
  if (c_name.c_str() == nullptr) return c_name.error();
  return open_checked(fd_of(dir), c_name.c_str(), flags);
}

}  // namespace

util::Result<NativeString> canonicalize(const NativeString& path) {
  // With a null buffer realpath() allocates the result itself, so it has to be released with
  // free() after copying.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return os_error(errno);
  NativeString out(resolved);
  std::free(resolved);
  return out;
}

util::Result<Metadata> metadata(const NativeString& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return os_error(errno);
  return metadata_from(st);
}

util::Result<Metadata> metadata_at(const Handle& dir, NativeStringView name) {
  const NameBuffer c_name(name);
  if (c_name.c_str() == nullptr) return c_name.error();
  struct stat st {};
  // fstatat() follows a final link by default; without this flag a link would report its target's
  // type and identity.
  if (::fstatat(fd_of(dir), c_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return os_error(errno);
  return metadata_from(st);
}

util::Result<Metadata> metadata_of(const Handle& handle) {
  struct stat st {};
  if (::fstat(fd_of(handle), &st) != 0) return os_error(errno);
  return metadata_from(st);
}

util::Result<FileIdentity> identity_of(const Handle& handle) {
  struct stat st {};
  if (::fstat(fd_of(handle), &st) != 0) return os_error(errno);
  return identity_from(st);
}

util::Result<Handle> open_directory(const NativeString& path) {
  return open_checked(AT_FDCWD, path.c_str(), k_directory_flags);
}

util::Result<Handle> open_directory_at(const Handle& dir, NativeStringView name) {
  return open_at(dir, name, k_directory_flags);
}

util::Result<Handle> open_file_at(const Handle& dir, NativeStringView name) {
  return open_at(dir, name, k_file_flags);
}

util::Result<Handle> open_file(const NativeString& path) {
  return open_checked(AT_FDCWD, path.c_str(), k_file_flags);
}

// A result shorter than size is not the end of the file; only 0 for a non-zero size is.
util::Result<std::size_t> read_some(const Handle& file, char* data, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_of(file), data, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return os_error(errno);
  }
}

util::Result<std::size_t> read_at(const Handle& file, std::uint64_t offset, char* data,
                                  std::size_t size) {
  // A larger offset would turn negative in the cast to off_t. No file reaches that far, so it
  // counts as past the end.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return std::size_t{0};
  for (;;) {
    const ssize_t got = ::pread(fd_of(file), data, size, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return os_error(errno);
  }
}

namespace backend {

// The first step is taken before the loop, so levels = 3 runs the loop twice. A failed step ends
// it and its error is returned. The next parent is opened before the assignment replaces the
// handle it is reached from.
util::Result<Handle> open_ancestor_of(const Handle& child, std::size_t levels) {
  auto up = open_checked(fd_of(child), "..", k_directory_flags);
  for (std::size_t level = 1; up && level < levels; ++level)
    up = open_checked(fd_of(*up), "..", k_directory_flags);
  return up;
}

}  // namespace backend

// stat() follows links, unlike the lstat() in metadata(). A path that cannot be examined makes the
// answer false, so two missing paths are not the same file.
bool same_file(const NativeString& a, const NativeString& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return identity_from(sa) == identity_from(sb);
}

util::Status write_file(const NativeString& path, std::string_view text) {
  // O_TRUNC empties an existing file before the first byte is written, so a later write error
  // leaves the old content gone.
  auto file = open_checked(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
  if (!file) return std::move(file).error();
  if (auto written = posix::write_all_fd(fd_of(*file), text); !written) return written;
  // close() is where some file systems report a failed write-back; it must not be lost.
  return file->close();
}

}  // namespace quorvel::platform
