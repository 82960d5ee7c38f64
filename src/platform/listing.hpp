#pragma once

#include <memory>

#include "platform/fs.hpp"
#include "platform/handle.hpp"
#include "platform/native_string.hpp"
#include "util/error.hpp"

namespace quorvel::platform {

// Reads the members of one open directory (never "." or "..") in the order the system
// lists them. The listing borrows the handle: it must stay open, at the same address,
// for as long as the listing is used. The buffer is allocated on the first read and
// freed at the end.
class DirectoryListing {
 public:
  struct Member {
    NativeStringView name;              // valid until the next call of next()
    FileType type = FileType::unknown;  // unknown where the listing does not say
  };

  explicit DirectoryListing(const Handle& dir);
  DirectoryListing(DirectoryListing&& other) noexcept;
  DirectoryListing& operator=(DirectoryListing&& other) noexcept;
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;
  ~DirectoryListing();

  // true with `out` filled, false at the end of the listing, or the I/O error.
  util::Result<bool> next(Member& out);
  // The directory being listed.
  [[nodiscard]] const Handle& directory() const { return *dir_; }

 private:
  struct State;  // each backend's own buffer and position
  const Handle* dir_;
  std::unique_ptr<State> state_;
};

}  // namespace quorvel::platform
