#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "platform/handle.hpp"

namespace quorvel::scan {

// An open directory handle made by the walk. Each one alive adds one to its walk's count
// of live handles, wherever it is held, and takes it off again when it closes.
class DirHandle {
 public:
  DirHandle(platform::Handle handle, std::shared_ptr<std::atomic<std::size_t>> live)
      : handle_(std::move(handle)), live_(std::move(live)) {
    live_->fetch_add(1, std::memory_order_relaxed);
  }
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  ~DirHandle() { live_->fetch_sub(1, std::memory_order_relaxed); }

  [[nodiscard]] const platform::Handle& handle() const { return handle_; }

 private:
  platform::Handle handle_;
  std::shared_ptr<std::atomic<std::size_t>> live_;  // outlives the walker if need be
};

}  // namespace quorvel::scan
