#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace quorvel::platform {

// A thread started with a stack of a size chosen here rather than inherited: the system
// would otherwise give it the process's stack limit, which may be a few kilobytes or
// tens of megabytes of address space per thread.
class Thread {
 public:
  Thread() = default;
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // Joins the thread if it still runs.
  ~Thread();

  // Runs `body` on a new thread with a stack of at least `stack_bytes`; a Thread that
  // started() says false of when the system refuses one (too many threads, no memory).
  // `body` must not throw.
  static Thread start(std::size_t stack_bytes, std::function<void()> body);

  [[nodiscard]] bool started() const { return state_ != nullptr; }
  // Waits for the thread to end; nothing to do for one that never started.
  void join() noexcept;

  // What a new thread runs first: the body of the State it is given. For backends.
  static void* run(void* state);

 private:
  struct State;  // each backend's own
  std::unique_ptr<State> state_;
};

// How many CPUs the system has online, at least 1.
std::size_t online_cpus() noexcept;

}  // namespace quorvel::platform
