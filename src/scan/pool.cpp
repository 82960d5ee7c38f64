#include "scan/pool.hpp"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <utility>

#include "platform/memory.hpp"
#include "scan/spin_wait.hpp"

namespace quorvel::scan {

WorkerPool::WorkerPool(std::size_t threads, std::size_t max_out, Work work)
    : work_(std::move(work)), queued_(max_out), finished_(max_out) {
  try {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this, i] { serve(i); });
  } catch (const std::system_error&) {
    // The workers that did start are enough; none at all leaves the work to the caller.
  } catch (const std::bad_alloc&) {
  }
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::submit(std::size_t ticket) {
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    queued_.push(ticket);
    queued_count_.store(queued_.size(), std::memory_order_relaxed);
    wake = needs_wake_up(queued_.size(), threads_.size(), sleeping_);
  }
  if (wake) work_ready_.notify_one();
}

bool WorkerPool::take_finished(std::size_t& ticket, bool wait) {
  std::unique_lock lock(mutex_);
  if (wait) finished_ready_.wait(lock, [this] { return !finished_.empty() || failure_; });
  if (failure_) std::rethrow_exception(failure_);
  if (finished_.empty()) return false;
  ticket = finished_.pop();
  return true;
}

void WorkerPool::serve(std::size_t worker) {
  std::unique_lock lock(mutex_);
  for (;;) {
    spin_then_wait(lock, work_ready_, queued_count_, sleeping_,
                   [this] { return stopping_ || !queued_.empty(); });
    if (stopping_) return;
    const std::size_t ticket = queued_.pop();
    queued_count_.store(queued_.size(), std::memory_order_relaxed);
    lock.unlock();
    std::exception_ptr failed;
    try {
      work_(worker, ticket);
    } catch (...) {
      failed = std::current_exception();
    }
    lock.lock();
    if (failed && !failure_) failure_ = failed;
    finished_.push(ticket);
    finished_ready_.notify_one();
  }
}

namespace {

// Threads kept for the rest of the process once started, for run_in_parallel: starting
// and joining a dozen threads costs about a millisecond, paid again by every step of the
// sort, the index and each report, while waking kept ones costs microseconds. Callers
// take turns; a call made from inside a call runs on its own thread alone.
class Helpers {
 public:
  // Never destroyed: its threads may still be waiting when the process ends.
  static Helpers& instance() {
    static Helpers* const helpers = new Helpers();
    return *helpers;
  }

  // Runs `serve` on the calling thread and on up to `wanted` kept threads at once, and
  // returns once every one of them is done with it. Threads the system refuses leave
  // the work to those there are.
  void run(std::size_t wanted, const std::function<void()>& serve) {
    if (inside_) {
      serve();
      return;
    }
    const std::lock_guard turn(turn_);
    inside_ = true;
    {
      const std::lock_guard lock(mutex_);
      start_threads(wanted);
      job_ = &serve;
      to_join_ = std::min(wanted, threads_.size());
      ++generation_;
    }
    work_ready_.notify_all();
    serve();
    std::unique_lock lock(mutex_);
    // Helpers that have not joined yet are not needed any more: the work is taken.
    to_join_ = 0;
    job_done_.wait(lock, [this] { return running_ == 0; });
    job_ = nullptr;
    inside_ = false;
  }

 private:
  Helpers() = default;

  // The lock is held.
  void start_threads(std::size_t wanted) {
    try {
      while (threads_.size() < wanted) {
        threads_.emplace_back([this] { loop(); });
      }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
  }

  void loop() {
    inside_ = true;
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      work_ready_.wait(lock, [&] { return generation_ != seen && to_join_ > 0; });
      seen = generation_;
      --to_join_;
      ++running_;
      const std::function<void()>& serve = *job_;
      lock.unlock();
      serve();
      lock.lock();
      if (--running_ == 0) job_done_.notify_all();
    }
  }

  static thread_local bool inside_;
  std::mutex turn_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable job_done_;
  std::vector<std::thread> threads_;
  const std::function<void()>* job_ = nullptr;
  std::uint64_t generation_ = 0;
  std::size_t to_join_ = 0;  // helpers still wanted for the current job
  std::size_t running_ = 0;  // helpers inside the current job
};

thread_local bool Helpers::inside_ = false;

}  // namespace

void run_in_parallel(std::size_t tasks, std::size_t threads,
                     const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  const std::function<void()> serve = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < tasks;) {
      try {
        task(i);
      } catch (...) {
        const std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  const std::size_t helpers = std::min(threads, tasks);
  if (helpers <= 1) {
    serve();
  } else {
    Helpers::instance().run(helpers - 1, serve);
  }
  if (failure) std::rethrow_exception(failure);
}

void make_present(void* at, std::size_t bytes, std::size_t threads) {
  if (threads <= 1 || bytes < k_present_least) return;
  const Parts cut = Parts::of(bytes, threads, k_present_least);
  auto* const start = static_cast<char*>(at);
  run_in_parallel(cut.count, cut.count, [&](std::size_t part) {
    platform::populate(start + cut.begin(part), cut.begin(part + 1) - cut.begin(part));
  });
}

}  // namespace quorvel::scan
