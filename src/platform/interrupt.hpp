#pragma once

#include <cstddef>

namespace quorvel::platform {

// Keeps a line drawn on standard error from being left on the screen by an interrupt:
// Ctrl-C, a termination or a hang-up signal (on Windows Ctrl-C, Ctrl-Break and closing
// the console). While one of these objects lives, such an interrupt first overwrites the
// line with a carriage return, as many spaces as it is wide and a carriage return, then
// ends the process exactly as it would have ended without the object, so that whoever
// started it still sees it die by that interrupt. An interrupt the process ignores stays
// ignored. At most one object lives at a time.
class LineBlankedOnInterrupt {
 public:
  LineBlankedOnInterrupt();
  // Puts back what the process did on each interrupt before.
  ~LineBlankedOnInterrupt();
  LineBlankedOnInterrupt(const LineBlankedOnInterrupt&) = delete;
  LineBlankedOnInterrupt& operator=(const LineBlankedOnInterrupt&) = delete;

  // The line on standard error is now `columns` characters wide; 0 when there is none.
  // Safe to call while an interrupt is being handled on another thread.
  void set_width(std::size_t columns);
};

}  // namespace quorvel::platform
