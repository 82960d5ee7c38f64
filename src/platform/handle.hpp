#pragma once

#include <cstdint>

#include "util/error.hpp"

namespace quorvel::platform {

// An owned, move-only handle of an open file or directory, closed when it goes out of
// scope. The raw value means something only to the backend that made it (a descriptor
// on POSIX, a HANDLE on Windows); nothing above this layer looks inside.
class Handle {
 public:
  using Raw = std::intptr_t;
  // No system hands this out for an open object (-1 is INVALID_HANDLE_VALUE as well).
  static constexpr Raw k_none = -1;

  Handle() = default;
  explicit Handle(Raw raw) noexcept : raw_(raw) {}
  Handle(Handle&& other) noexcept : raw_(other.raw_) { other.raw_ = k_none; }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      raw_ = other.raw_;
      other.raw_ = k_none;
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  [[nodiscard]] Raw raw() const { return raw_; }
  [[nodiscard]] bool valid() const { return raw_ != k_none; }

  // Closes the handle, ignoring a failure; a handle that was read from has nothing to lose.
  void reset() noexcept;
  // Closes the handle and reports a failure, which for a written file can be the first
  // sign that its data did not reach the disk.
  util::Status close();
  // Gives up ownership without closing.
  Raw release() noexcept {
    const Raw raw = raw_;
    raw_ = k_none;
    return raw;
  }

 private:
  Raw raw_ = k_none;
};

}  // namespace quorvel::platform
