#include "scan/pages_ahead.hpp"

#include <algorithm>
#include <system_error>

#include "platform/memory.hpp"

namespace quorvel::scan {

PagesAhead::PagesAhead() {
  try {
    thread_ = std::thread([this] { serve(); });
  } catch (const std::system_error&) {
    // The writing thread makes its pages present itself, as it always would.
  }
}

PagesAhead::~PagesAhead() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wanted_.notify_one();
  thread_.join();
}

void PagesAhead::ask(char* base, std::size_t size, std::size_t written) {
  if (!thread_.joinable()) return;
  if (base != base_) {
    // A new array (the list has moved): its pages up to `written` were made present by
    // the move itself, or before it.
    base_ = base;
    asked_ = written;
  }
  const std::size_t ahead = std::clamp(written, k_step, k_ahead);
  const std::size_t until = std::min(size, written + ahead);
  // The next step is due once the stretch ahead reaches a step past what is asked for.
  const auto due_after = [&](std::size_t asked) {
    return asked + k_step > ahead ? asked + k_step - ahead : 0;
  };
  if (until < asked_ + k_step && until < size) {
    next_ask_ = std::max(written + 1, due_after(asked_));
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    // What is still asked for in an array that has moved is let go: it is no longer
    // written.
    if (begin_ == end_ || end_ != base + asked_) begin_ = base + asked_;
    end_ = base + until;
  }
  asked_ = until;
  next_ask_ = until == size ? size : std::max(written + 1, due_after(asked_));
  wanted_.notify_one();
}

void PagesAhead::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wanted_.wait(lock, [this] { return stopping_ || begin_ != end_; });
    if (stopping_) return;
    // A step at a time, so that a request that comes meanwhile is taken up soon.
    char* from = begin_;
    char* to = from + std::min<std::size_t>(k_step, static_cast<std::size_t>(end_ - from));
    begin_ = to;
    lock.unlock();
    // Only pages are faulted in, no byte is touched: an array freed meanwhile costs
    // nothing but the call.
    platform::populate(from, static_cast<std::size_t>(to - from));
    lock.lock();
  }
}

}  // namespace quorvel::scan
