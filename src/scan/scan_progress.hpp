#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace quorvel::scan {

// What a scan has done so far, for a progress display. The counters may be bumped from
// any thread of the scan, so they are atomic and read without ordering; `on_step` is
// called on the walker's thread alone, after each object, so that everything drawn is
// drawn from that one thread.
struct ScanProgress {
  std::atomic<std::uint64_t> objects{0};
  std::atomic<std::uint64_t> bytes{0};  // sizes of the regular files examined
  std::function<void()> on_step;
};

}  // namespace quorvel::scan
