#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace quorvel::scan {

// How long a thread that runs out of work looks for more before it goes to sleep.
inline constexpr std::chrono::microseconds k_spin_before_sleeping{200};

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Takes the lock, trying it for a few microseconds before waiting for it. The locks taken
// this way are held for a microsecond or two at a time, while a thread that waits for
// one sleeps and is woken only after tens of microseconds (on a virtual machine, often
// more): for the walking thread, which takes one for every directory, that sleep was
// much of its time.
inline void lock_soon(std::unique_lock<std::mutex>& lock) {
  constexpr int k_attempts = 256;
  for (int attempt = 0; attempt < k_attempts; ++attempt) {
    if (lock.try_lock()) return;
    for (int pause = 0; pause < 8; ++pause) cpu_relax();
  }
  lock.lock();
}

// Waits on `cv` until `ready()`, but first, for a little while and without the lock,
// watches `queued` (a count of work waiting, kept beside the real one) for work to turn
// up. A thread that hands work to one asleep pays for a system call and a wake-up, which
// cost more than a small piece of work (on a virtual machine, far more); to one still
// looking it pays nothing. `sleeping` counts, under the lock, the threads in the wait:
// work is handed over with a wake-up only when the threads awake have more than enough.
template <class Ready>
void spin_then_wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                    const std::atomic<std::size_t>& queued, std::size_t& sleeping, Ready ready) {
  if (ready()) return;
  const auto until = std::chrono::steady_clock::now() + k_spin_before_sleeping;
  // Work that another thread took first sends this one back to looking, not to sleep.
  for (bool looking = true; looking;) {
    lock.unlock();
    bool seen = false;
    for (unsigned spin = 1; !(seen = queued.load(std::memory_order_relaxed) != 0); ++spin) {
      cpu_relax();
      if (spin % 64 == 0) {
        if (std::chrono::steady_clock::now() > until) break;
        std::this_thread::yield();  // a thread with work to do goes first
      }
    }
    lock.lock();
    if (ready()) return;
    looking = seen && std::chrono::steady_clock::now() <= until;
  }
  ++sleeping;
  cv.wait(lock, ready);
  --sleeping;
}

// Whether handing over work needs a wake-up: some thread sleeps, and more work waits
// than the threads awake will soon take.
inline bool needs_wake_up(std::size_t queued, std::size_t threads, std::size_t sleeping) {
  return sleeping > 0 && queued > threads - sleeping;
}

}  // namespace quorvel::scan
