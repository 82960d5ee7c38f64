/*
 * Runs a std::function on a Win32 thread whose stack reservation the caller picks. start() puts
 * the body in a heap State and passes its raw address to the new thread, which calls it through
 * run_body and run. Moving a Thread moves only the owning pointer, so that address stays valid
 * until join() has waited.
 */
#include <process.h>
#include <windows.h>

#include <utility>

#include "platform/thread.hpp"

namespace quorvel::platform {

struct Thread::State {
  HANDLE handle = nullptr;
  std::function<void()> body;
};

void* Thread::run(void* state) {
  static_cast<State*>(state)->body();
  return nullptr;
}

namespace {

unsigned __stdcall run_body(void* state) {
  (void)Thread::run(state);
  return 0;
}

}  // namespace

Thread::Thread(Thread&& other) noexcept = default;

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    // The assignment below frees the old State, so the thread running its body must end first.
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
  // The size is what the thread reserves; pages are committed as the stack grows.
  const auto handle = reinterpret_cast<HANDLE>(
      ::_beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), run_body, state.get(),
                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  Thread thread;
  if (handle == nullptr) return thread;
  state->handle = handle;
  thread.state_ = std::move(state);
  return thread;
}

void Thread::join() noexcept {
  // A null handle marks a thread already joined.
  if (!state_ || state_->handle == nullptr) return;
  (void)::WaitForSingleObject(state_->handle, INFINITE);
  (void)::CloseHandle(state_->handle);
  state_->handle = nullptr;
}

std::size_t online_cpus() noexcept {
  const DWORD count = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return count > 0 ? static_cast<std::size_t>(count) : 1;
}

}  // namespace quorvel::platform
