#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::scan {

// A fixed set of worker threads. The caller owns the work, names each piece by a ticket
// (an index into its own storage), submits tickets and takes them back once done; how
// many pieces are out at once is the caller's to bound. A worker touches nothing but the
// piece it was given.
class WorkerPool {
 public:
  // Runs one piece on worker number `worker` (0 .. size() - 1).
  using Work = std::function<void(std::size_t worker, std::size_t ticket)>;

  // Starts up to `threads` workers; fewer, or none, when the system refuses more threads
  // (a low limit on processes or on address space). size() says how many run. At most
  // `max_out` tickets are ever out at once, so nothing is allocated after this.
  WorkerPool(std::size_t threads, std::size_t max_out, Work work);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Stops the workers once their current pieces are done; pieces still queued are left
  // alone.
  ~WorkerPool();

  [[nodiscard]] std::size_t size() const { return threads_.size(); }

  void submit(std::size_t ticket);
  // A finished ticket, or nothing when none is finished yet and `wait` is false. With
  // `wait`, blocks until one is; the caller must have one out. The first exception a
  // worker met (std::bad_alloc, say) is rethrown here, on the caller's thread.
  bool take_finished(std::size_t& ticket, bool wait);

 private:
  // Tickets in order, in storage fixed at the start: a worker must never need memory to
  // hand a piece back.
  class Ring {
   public:
    explicit Ring(std::size_t capacity) : slots_(capacity) {}
    [[nodiscard]] bool empty() const { return count_ == 0; }
    [[nodiscard]] std::size_t size() const { return count_; }
    void push(std::size_t ticket) { slots_[(head_ + count_++) % slots_.size()] = ticket; }
    std::size_t pop() {
      const std::size_t ticket = slots_[head_];
      head_ = (head_ + 1) % slots_.size();
      --count_;
      return ticket;
    }

   private:
    std::vector<std::size_t> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
  };

  void serve(std::size_t worker);

  Work work_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable finished_ready_;
  Ring queued_;
  std::atomic<std::size_t> queued_count_{0};  // queued_'s size, for spinning workers
  Ring finished_;
  std::exception_ptr failure_;
  bool stopping_ = false;
  std::size_t sleeping_ = 0;  // workers asleep, waiting for work
  std::vector<std::thread> threads_;
};

// A list of `size` items cut into `count` parts of nearly equal length, for threads.
struct Parts {
  std::size_t size = 0;
  std::size_t count = 1;

  // The parts of a list of `size` items for `threads` threads: one per thread, but none
  // shorter than `least` items, and always one.
  static Parts of(std::size_t size, std::size_t threads, std::size_t least) {
    return {size, std::clamp<std::size_t>(size / least, 1, std::max<std::size_t>(threads, 1))};
  }
  // Where part `part` begins, and the part before it ends; begin(count) is `size`.
  [[nodiscard]] std::size_t begin(std::size_t part) const {
    return size / count * part + std::min(part, size % count);
  }
};

// Runs task(0) .. task(tasks - 1) on up to `threads` threads, the calling one among them,
// and returns once all are done. Threads the system refuses leave their share to the
// others; the first exception a task throws is rethrown here once the rest are done.
void run_in_parallel(std::size_t tasks, std::size_t threads,
                     const std::function<void(std::size_t)>& task);

// Stretches at least this long are worth making present on threads.
inline constexpr std::size_t k_present_least = std::size_t{1} << 20;

// Makes the pages of `bytes` bytes at `at`, allocated and not yet written, present on up
// to `threads` threads, before one thread writes them: there, the first write of every
// fresh page (a fault, and the page zeroed) cost more than a sort of a million entries or
// the writing of its report. Nothing on one thread, or for less than k_present_least.
void make_present(void* at, std::size_t bytes, std::size_t threads);

}  // namespace quorvel::scan
