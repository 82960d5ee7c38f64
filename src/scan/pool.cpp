#include "scan/pool.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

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

void run_in_parallel(std::size_t tasks, std::size_t threads,
                     const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  const auto serve = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < tasks;) {
      try {
        task(i);
      } catch (...) {
        const std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(std::min(threads, tasks));
    for (std::size_t i = 1; i < std::min(threads, tasks); ++i) helpers.emplace_back(serve);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  serve();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quorvel::scan
