#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/thread.hpp"
#include "util/tuning.hpp"

namespace quorvel::util {

// The one waiting policy of every thread that runs out of work: it looks for work for a
// little while (spinning only where each thread may have a CPU of its own, since a spin
// where threads outnumber CPUs takes the CPU from the thread it waits for), then sleeps
// until woken. Handing work to a thread that still looks costs nothing; to one asleep, a
// wake-up.
class Idle {
 public:
  explicit Idle(bool spin) : spin_(spin) {}
  Idle(const Idle&) = delete;
  Idle& operator=(const Idle&) = delete;

  // Returns once ready() holds. ready() reads only atomics, without a lock, and must be
  // cheap: it is called often.
  template <class Ready>
  void wait_until(Ready&& ready) {
    if (ready()) return;
    if (spin_ && spin_for(ready)) return;
    std::unique_lock lock(mutex_);
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    // Pairs with the fence in wake(): either the waker sees this sleeper, or this check
    // sees what the waker changed before it looked.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    while (!ready()) changed_.wait(lock);
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
  }

  // Called after changing what ready() looks at: wakes one sleeping thread, or all.
  void wake_one() { wake(false); }
  void wake_all() { wake(true); }

 private:
  template <class Ready>
  bool spin_for(Ready& ready) {
    const auto until = std::chrono::steady_clock::now() + k_idle_spin;
    for (unsigned spin = 1;; ++spin) {
      cpu_relax();
      if (ready()) return true;
      if (spin % 64 == 0 && std::chrono::steady_clock::now() > until) return false;
    }
  }
  void wake(bool all);
  static void cpu_relax() noexcept;

  bool spin_;
  std::atomic<std::size_t> sleepers_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
};

// The threads of one run, started once and used by every parallel step: the walk, the
// sort, the tree index, the drawing of the tree and the parts of the CSV table. A step
// runs one job on every thread at once, the calling thread among them.
//
// Failures: an exception thrown by a job on any thread (std::bad_alloc, say) is caught
// there, and the first one is rethrown by run() on the calling thread once every thread
// is out of the job, so a run ends in the same report however many threads it has.
class ThreadPool {
 public:
  // The calling thread alone.
  ThreadPool();
  // `threads` threads in all, the caller of run() among them; fewer where the system
  // refuses some (size() says how many there are). `spin`: idle threads may spin.
  ThreadPool(std::size_t threads, std::size_t stack_bytes, bool spin);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  ~ThreadPool();

  [[nodiscard]] std::size_t size() const { return threads_.size() + 1; }
  [[nodiscard]] bool spins() const { return spin_; }

  // Runs job(t) on threads t = 0 .. n - 1 at once, n = min(size(), most), job(0) on the
  // calling thread, and returns when every one has returned. A call made from inside a
  // job runs job(0) alone, on the calling thread.
  void run(const std::function<void(std::size_t)>& job,
           std::size_t most = static_cast<std::size_t>(-1));

 private:
  void serve(std::size_t index);

  bool spin_ = false;
  Idle idle_;
  std::atomic<std::size_t> generation_{0};
  std::atomic<bool> stopping_{false};
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t participants_ = 0;
  std::atomic<std::size_t> running_{0};
  std::mutex failure_mutex_;
  std::exception_ptr failure_;
  std::vector<platform::Thread> threads_;  // last: started once everything they use is there
};

// Runs task(0) .. task(tasks - 1) on the pool's threads, each task once, and returns when
// all are done; the first exception a task throws is rethrown then, and no task starts
// after it.
void parallel_for(ThreadPool& pool, std::size_t tasks,
                  const std::function<void(std::size_t)>& task);

// Makes the fresh pages of [at, at + bytes) present on the pool's threads, each its part,
// before one thread writes them all: the first write of a fresh page, a fault and the page
// cleared, costs more than the writing. Nothing for less than k_prefault_least.
void make_present(ThreadPool& pool, void* at, std::size_t bytes);

// A list of `size` items cut into `count` parts of nearly equal length, for threads.
struct Parts {
  std::size_t size = 0;
  std::size_t count = 1;

  // One part per thread, but none shorter than `least` items, and always one.
  static Parts of(std::size_t size, std::size_t threads, std::size_t least) {
    return {size, std::clamp<std::size_t>(size / std::max<std::size_t>(least, 1), 1,
                                          std::max<std::size_t>(threads, 1))};
  }
  // Where part `part` begins, and the part before it ends; begin(count) is `size`.
  [[nodiscard]] std::size_t begin(std::size_t part) const {
    return size / count * part + std::min(part, size % count);
  }
};

}  // namespace quorvel::util
