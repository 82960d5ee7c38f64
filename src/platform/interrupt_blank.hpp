#pragma once

// What the interrupt backends share: the width of the line to blank, read by a handler
// that may run on any thread at any moment, so it is a lock-free atomic and nothing else.

#include <atomic>
#include <cstddef>

namespace quorvel::platform::interrupt {

inline std::atomic<std::size_t> line_width{0};
static_assert(std::atomic<std::size_t>::is_always_lock_free);

// The bytes of a blanking in pieces: a carriage return, `width` spaces and a carriage
// return, handed to `write` from one static buffer, so a handler neither allocates nor
// formats anything.
template <typename Write>
void blank_line(std::size_t width, Write write) {
  static constexpr char k_spaces[] =
      "                                                                ";
  constexpr std::size_t k_piece = sizeof k_spaces - 1;
  write("\r", 1);
  for (std::size_t left = width; left > 0;) {
    const std::size_t n = left < k_piece ? left : k_piece;
    write(k_spaces, n);
    left -= n;
  }
  write("\r", 1);
}

}  // namespace quorvel::platform::interrupt
