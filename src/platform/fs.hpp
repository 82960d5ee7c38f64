#pragma once

// The one place that speaks to the operating system about files. Everything above this
// layer sees handles, names and Result values; a Windows port replaces the .cpp files.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace quorvel::platform {

// A path as the operating system holds it: raw bytes here, which need not be UTF-8.
using NativeString = std::string;

// The I/O error text for an operating-system error code: the system's message and
// " (os error N)".
util::Error io_error(int errnum);
// An I/O error without an operating-system code, such as "out of memory".
inline util::Error io_error(std::string description) {
  return util::Error(std::move(description));
}

enum class FileType : std::uint8_t { unknown, directory, regular, symlink, other };

struct Metadata {
  FileType type = FileType::unknown;
  std::uint64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// An owned file or directory handle, closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  void reset();
  // Gives up ownership without closing.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// The absolute path with every link, "." and ".." resolved; the path must exist.
util::Result<NativeString> canonicalize(const NativeString& path);

// Metadata of the object itself; links are not followed.
util::Result<Metadata> metadata(const NativeString& path);
util::Result<Metadata> metadata_at(const Fd& dir, const char* name);
util::Result<Metadata> metadata_of(const Fd& fd);

util::Result<Fd> open_directory(const NativeString& path);
// Opens `name` below `dir` as a directory, refusing links.
util::Result<Fd> open_directory_at(const Fd& dir, const char* name);
// Opens a file for reading without following a final link and without blocking, so an
// object swapped for a link or a FIFO since it was listed can neither redirect nor stall
// the read. The caller checks that what it got is a regular file.
util::Result<Fd> open_file_at(const Fd& dir, const char* name);
util::Result<Fd> open_file(const NativeString& path);

// One read of at most `size` bytes into `data`; 0 at the end of the file.
util::Result<std::size_t> read_some(const Fd& file, char* data, std::size_t size);

// Reads the members of one directory (never "." or "..") in the order the system lists
// them, through a buffer of its own.
class DirectoryListing {
 public:
  struct Member {
    std::string_view name;              // valid until the next call of next()
    FileType type = FileType::unknown;  // unknown where the listing does not say
  };

  explicit DirectoryListing(Fd fd);
  DirectoryListing(DirectoryListing&&) noexcept = default;
  DirectoryListing& operator=(DirectoryListing&&) noexcept = default;

  // true with `out` filled, false at the end of the listing, or the I/O error.
  util::Result<bool> next(Member& out);
  [[nodiscard]] const Fd& fd() const { return fd_; }
  Fd release_fd() { return std::move(fd_); }

 private:
  Fd fd_;
  std::unique_ptr<char[]> buffer_;  // not zero-filled: getdents writes what we read
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

// Whether both paths name one existing object (links followed, as opening would).
bool same_file(const NativeString& a, const NativeString& b);

// Creates or empties the file at `path` and writes `text` into it, then closes it.
util::Status write_file(const NativeString& path, std::string_view text);

}  // namespace quorvel::platform
