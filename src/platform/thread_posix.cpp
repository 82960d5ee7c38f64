#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <utility>

#include "platform/thread.hpp"

namespace quorvel::platform {

struct Thread::State {
  pthread_t id{};
  std::function<void()> body;
  bool joined = false;
};

void* Thread::run(void* state) {
  static_cast<State*>(state)->body();
  return nullptr;
}

Thread::Thread(Thread&& other) noexcept = default;

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    join();
    state_ = std::move(other.state_);
  }
  return *this;
}

Thread::~Thread() {
  join();
}

Thread Thread::start(std::size_t stack_bytes, std::function<void()> body) {
  auto state = std::make_unique<State>();
  state->body = std::move(body);
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return {};
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::size_t unit = page > 0 ? static_cast<std::size_t>(page) : 4096;
  const auto least = static_cast<std::size_t>(PTHREAD_STACK_MIN);
  std::size_t size = stack_bytes < least ? least : stack_bytes;
  size = (size + unit - 1) / unit * unit;
  const bool sized = ::pthread_attr_setstacksize(&attributes, size) == 0;
  // The new thread starts with every signal blocked, so that a signal sent to the
  // process (an interrupt from the terminal, say) is handled on the thread that started
  // the run, never in the middle of a worker's step.
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const bool created = sized && ::pthread_create(&state->id, &attributes, run, state.get()) == 0;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::pthread_attr_destroy(&attributes);
  Thread thread;
  if (created) thread.state_ = std::move(state);
  return thread;
}

void Thread::join() noexcept {
  if (!state_ || state_->joined) return;
  (void)::pthread_join(state_->id, nullptr);
  state_->joined = true;
}

std::size_t online_cpus() noexcept {
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::size_t>(online) : 1;
}

}  // namespace quorvel::platform
