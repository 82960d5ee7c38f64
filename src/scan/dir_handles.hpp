#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>

#include "platform/handle.hpp"
#include "platform/native_string.hpp"
#include "scan/dir_node.hpp"
#include "scan/walk_system.hpp"

namespace quorvel::scan {

// The directory handles of one walk, within a budget. A directory's handle stays open
// while work that needs it is left (DirNode::needed) or a thread holds it (pins); past
// the budget, the oldest handles no thread holds are given up, each having first recorded
// its directory's identity. A handle given up is opened again when it is needed: from a
// directory below it, through "..", when the walk comes back up from there; otherwise by
// its path. Either way only a directory of the recorded identity is accepted, so nothing
// swapped in since is ever read. A directory that cannot be opened again is lost: the
// subdirectories not yet listed in it stay unlisted.
//
// Locks: a node's mutex may be held while the list of open handles is locked, never the
// other way round except by try_lock, so that no two threads wait for each other.
class DirHandles {
 public:
  DirHandles(std::size_t budget, WalkSystem& system, const platform::NativeString& root)
      : budget_(budget), system_(system), root_(root) {}
  DirHandles(const DirHandles&) = delete;
  DirHandles& operator=(const DirHandles&) = delete;

  // Makes room for one more handle where the budget is spent: gives up the oldest open
  // handles that no thread holds, as long as that leaves the budget spent.
  void make_room();
  // A handle just opened for `node`; the caller holds it.
  void adopt(DirNode& node, platform::Handle handle);
  // Holds `node`'s handle for the caller, reopening it by its path where it was given up;
  // null where it is lost (`node.lost` says why).
  const platform::Handle* pin(DirNode& node);
  void unpin(DirNode& node);
  // One piece of the work that needed `node`'s handle is done.
  void release(DirNode& node);
  // Where `ancestor`, `levels` levels above `descendant` (whose handle the caller holds),
  // was given up and is still needed: opens it again from there.
  void reopen_from(const DirNode& descendant, DirNode& ancestor, std::size_t levels);

  // The most handles that were ever open at once.
  [[nodiscard]] std::size_t most_open() const { return most_open_.load(); }

 private:
  void reopen_locked(DirNode& node, const platform::Handle* descendant, std::size_t levels);
  void close_if_done_locked(DirNode& node);
  void link(DirNode& node);
  void unlink_locked(DirNode& node);

  const std::size_t budget_;
  WalkSystem& system_;
  const platform::NativeString& root_;
  std::atomic<std::size_t> open_{0};
  std::atomic<std::size_t> most_open_{0};
  std::mutex list_mutex_;
  DirNode* oldest_ = nullptr;
  DirNode* newest_ = nullptr;
};

}  // namespace quorvel::scan
