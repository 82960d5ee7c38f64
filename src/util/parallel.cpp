#include "util/parallel.hpp"

#include <thread>

#include "platform/memory.hpp"
#include "util/tuning.hpp"

namespace quorvel::util {
namespace {

// The pool whose job this thread is running, if any.
thread_local const ThreadPool* t_inside = nullptr;

}  // namespace

void Idle::wake(bool all) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_seq_cst) == 0) return;
  // Taken and let go so that a thread between its last check and its sleep is asleep
  // before it is told.
  { const std::lock_guard lock(mutex_); }
  if (all) {
    changed_.notify_all();
  } else {
    changed_.notify_one();
  }
}

void Idle::cpu_relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

ThreadPool::ThreadPool() : idle_(false) {}

ThreadPool::ThreadPool(std::size_t threads, std::size_t stack_bytes, bool spin)
    : spin_(spin), idle_(spin) {
  threads_.reserve(threads > 0 ? threads - 1 : 0);
  for (std::size_t i = 1; i < threads; ++i) {
    platform::Thread thread = platform::Thread::start(stack_bytes, [this, i] { serve(i); });
    // The threads that did start are enough.
    if (!thread.started()) break;
    threads_.push_back(std::move(thread));
  }
}

ThreadPool::~ThreadPool() {
  stopping_.store(true);
  idle_.wake_all();
  for (platform::Thread& thread : threads_) thread.join();
}

void ThreadPool::run(const std::function<void(std::size_t)>& job, std::size_t most) {
  const std::size_t n = std::min(size(), most);
  if (n <= 1 || t_inside != nullptr) {
    job(0);
    return;
  }
  job_ = &job;
  participants_ = n;
  failure_ = nullptr;
  // Every thread of the pool answers every run, those past `n` without running the job:
  // then no thread can still be looking at this run when the next one is set up.
  running_.store(threads_.size());
  generation_.fetch_add(1);
  idle_.wake_all();
  t_inside = this;
  std::exception_ptr own;
  try {
    job(0);
  } catch (...) {
    own = std::current_exception();
  }
  t_inside = nullptr;
  idle_.wait_until([this] { return running_.load(std::memory_order_acquire) == 0; });
  job_ = nullptr;
  if (own) std::rethrow_exception(own);
  if (failure_) std::rethrow_exception(failure_);
}

void ThreadPool::serve(std::size_t index) {
  std::size_t seen = 0;
  for (;;) {
    idle_.wait_until([&] {
      return stopping_.load(std::memory_order_acquire) ||
             generation_.load(std::memory_order_acquire) != seen;
    });
    if (stopping_.load(std::memory_order_acquire)) return;
    seen = generation_.load(std::memory_order_acquire);
    if (index < participants_) {
      t_inside = this;
      try {
        (*job_)(index);
      } catch (...) {
        const std::lock_guard lock(failure_mutex_);
        if (!failure_) failure_ = std::current_exception();
      }
      t_inside = nullptr;
    }
    if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) idle_.wake_all();
  }
}

void make_present(ThreadPool& pool, void* at, std::size_t bytes) {
  if (pool.size() <= 1 || bytes < k_prefault_least) return;
  const Parts parts = Parts::of(bytes, pool.size(), k_prefault_least / pool.size());
  auto* const start = static_cast<char*>(at);
  parallel_for(pool, parts.count, [&](std::size_t part) {
    platform::populate(start + parts.begin(part), parts.begin(part + 1) - parts.begin(part));
  });
}

void parallel_for(ThreadPool& pool, std::size_t tasks,
                  const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  pool.run(
      [&](std::size_t) {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < tasks;) {
          try {
            task(i);
          } catch (...) {
            next.store(tasks, std::memory_order_relaxed);
            throw;
          }
        }
      },
      tasks);
}

}  // namespace quorvel::util
