#pragma once

// Helpers shared by the POSIX backend files; nothing outside src/platform includes this.

#include <dirent.h>

#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/fs.hpp"
#include "platform/handle.hpp"
#include "platform/native_string.hpp"
#include "util/error.hpp"

namespace quorvel::platform::posix {

inline int fd_of(const Handle& handle) {
  return static_cast<int>(handle.raw());
}

// A member name as the C string the system calls want, copied onto the stack: names are
// at most 255 bytes, so no allocation is needed. A longer name, or one holding a NUL,
// cannot name anything and fails as the system would fail it.
class NameBuffer {
 public:
  explicit NameBuffer(NativeStringView name);
  // The C string, or null with the reason in `error()`.
  [[nodiscard]] const char* c_str() const { return ok_ ? data_ : nullptr; }
  [[nodiscard]] util::Error error() const;

 private:
  static constexpr std::size_t k_capacity = 256;
  char data_[k_capacity];
  bool ok_ = false;
  int errnum_ = 0;
};

// "." and "..", which listings hand out and the walk never wants.
inline bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

#if defined(DT_UNKNOWN)
// The type a directory entry states. d_type is not POSIX, but nearly every system has it;
// where it says nothing, the caller asks the metadata.
inline FileType type_of_dirent(unsigned char d_type) {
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
#endif

// Writes all of `text` to the descriptor, retrying short and interrupted writes.
util::Status write_all_fd(int fd, std::string_view text);

}  // namespace quorvel::platform::posix
