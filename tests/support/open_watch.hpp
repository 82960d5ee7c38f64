#pragma once

#include <chrono>
#include <string>

namespace quorvel::testing {

// Notices every open of one file system object, by any process, from the moment the
// watch is made: an open that returns at once and is closed again is seen all the same,
// so a test can tell for certain whether a run opened the object. Opens that only name
// the object (O_PATH) do not count.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path);
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  ~OpenWatch();

  // The opens seen so far.
  int opens();
  // Waits until at least one open has been seen, for at most `limit`; whether it has.
  bool wait_for_open(std::chrono::milliseconds limit);

 private:
  void take_events(int timeout_ms);

  int fd_ = -1;
  int opens_ = 0;
};

}  // namespace quorvel::testing
