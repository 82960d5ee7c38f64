#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/fs.hpp"
#include "platform/io.hpp"

namespace quorvel::platform {

util::Error io_error(int errnum) {
  return util::Error(std::string(std::strerror(errnum)) + " (os error " + std::to_string(errnum) +
                     ")");
}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

FileType type_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return FileType::directory;
  if (S_ISREG(mode)) return FileType::regular;
  if (S_ISLNK(mode)) return FileType::symlink;
  return FileType::other;
}

Metadata metadata_from(const struct stat& st) {
  return Metadata{.type = type_of_mode(st.st_mode),
                  .size = static_cast<std::uint64_t>(st.st_size),
                  .device = static_cast<std::uint64_t>(st.st_dev),
                  .inode = static_cast<std::uint64_t>(st.st_ino)};
}

FileType type_of_dirent(unsigned char d_type) {
  switch (d_type) {
    case DT_DIR:
      return FileType::directory;
    case DT_REG:
      return FileType::regular;
    case DT_LNK:
      return FileType::symlink;
    case DT_UNKNOWN:
      return FileType::unknown;
    default:
      return FileType::other;
  }
}

util::Result<Fd> open_checked(int dir_fd, const char* name, int flags) {
  for (;;) {
    const int fd = ::openat(dir_fd, name, flags | O_CLOEXEC, 0666);
    if (fd >= 0) return Fd(fd);
    if (errno != EINTR) return io_error(errno);
  }
}

}  // namespace

util::Result<NativeString> canonicalize(const NativeString& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return io_error(errno);
  NativeString out(resolved);
  std::free(resolved);
  return out;
}

util::Result<Metadata> metadata(const NativeString& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return io_error(errno);
  return metadata_from(st);
}

util::Result<Metadata> metadata_at(const Fd& dir, const char* name) {
  struct stat st {};
  if (::fstatat(dir.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return io_error(errno);
  return metadata_from(st);
}

util::Result<Metadata> metadata_of(const Fd& fd) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return io_error(errno);
  return metadata_from(st);
}

util::Result<Fd> open_directory(const NativeString& path) {
  return open_checked(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
}

util::Result<Fd> open_directory_at(const Fd& dir, const char* name) {
  return open_checked(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
}

util::Result<Fd> open_file_at(const Fd& dir, const char* name) {
  return open_checked(dir.get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
}

util::Result<Fd> open_file(const NativeString& path) {
  return open_checked(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
}

util::Result<std::size_t> read_some(const Fd& file, char* data, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(file.get(), data, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return io_error(errno);
  }
}

DirectoryListing::DirectoryListing(Fd fd) : fd_(std::move(fd)) {}

util::Result<bool> DirectoryListing::next(Member& out) {
  constexpr std::size_t k_buffer_size = 32 * 1024;
  for (;;) {
    if (pos_ < end_) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buffer_.get() + pos_);
      pos_ += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      out.name = std::string_view(name);
      out.type = type_of_dirent(d->d_type);
      return true;
    }
    if (!buffer_) buffer_.reset(new char[k_buffer_size]);
    long got;
    do {
      got = ::syscall(SYS_getdents64, fd_.get(), buffer_.get(), k_buffer_size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return io_error(errno);
    if (got == 0) {
      buffer_.reset();
      return false;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(got);
  }
}

bool same_file(const NativeString& a, const NativeString& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

util::Status write_file(const NativeString& path, std::string_view text) {
  auto fd = open_checked(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
  if (!fd) return std::move(fd).error();
  if (auto written = write_all(fd->get(), text); !written) return written;
  // close() is where some file systems report a failed write-back; it must not be lost.
  if (::close(fd->release()) != 0 && errno != EINTR) return io_error(errno);
  return {};
}

}  // namespace quorvel::platform
