#pragma once

#include <string>
#include <utility>

#include "util/error.hpp"

namespace quorvel::platform {

// An error the operating system reported, kept by its own code (errno on POSIX, the
// GetLastError value on Windows).
class OsError {
 public:
  explicit OsError(int code) noexcept : code_(code) {}

  [[nodiscard]] int code() const { return code_; }
  // The system's own message for the code followed by " (os error N)". Safe to call on
  // any thread.
  [[nodiscard]] std::string text() const;
  // An error value whose message is text().
  [[nodiscard]] util::Error error() const { return util::Error(text()); }

  // The code the calling thread's last failed system call left behind.
  static OsError last() noexcept;

 private:
  int code_;
};

// The error value of an operating-system error code.
inline util::Error os_error(int code) {
  return OsError(code).error();
}

// An I/O error without an operating-system code, such as "out of memory": its short,
// lower-case description is the whole text.
inline util::Error io_error(std::string description) {
  return util::Error(std::move(description));
}

}  // namespace quorvel::platform
