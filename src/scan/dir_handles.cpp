/*
 * Keeps the walk's open directory handles on a linked list in the order they were opened, and
 * closes each one when its last pin and last piece of work are gone, or sooner when the budget is
 * spent. adopt() and pin() each take a pin that one unpin() must give back, while release() counts
 * down work that may outlast those pins. Between calls a node is on the list exactly while its
 * handle is valid, and both change under the node's mutex.
 */
#include "scan/dir_handles.hpp"

#include <utility>

namespace quorvel::scan {

void DirHandles::make_room() {
  if (open_.load(std::memory_order_relaxed) < budget_) return;
  const std::lock_guard list(list_mutex_);
  // The budget is not a hard limit: where every handle is pinned, busy or of unreadable identity,
  // the loop runs off the end and the caller still opens one more.
  for (DirNode* node = oldest_; node != nullptr && open_.load() >= budget_;) {
    // Read before unlink_locked() clears the node's links.
    DirNode* const next = node->newer;
    std::unique_lock held(node->mutex, std::try_to_lock);
    if (held && node->pins == 0 && node->handle.valid()) {
      // A directory whose identity cannot be read keeps its handle: reopened unchecked,
      // it might be another directory put in its place. The next-oldest goes instead.
      auto identity = system_.identity_of(node->handle);
      if (identity) {
        node->identity = *identity;
        unlink_locked(*node);
        node->handle.reset();
        open_.fetch_sub(1);
      }
    }
    node = next;
  }
}

void DirHandles::adopt(DirNode& node, platform::Handle handle) {
  const std::lock_guard held(node.mutex);
  node.handle = std::move(handle);
  ++node.pins;
  link(node);
}

const platform::Handle* DirHandles::pin(DirNode& node) {
  const std::lock_guard held(node.mutex);
  if (!node.handle.valid()) {
    // Without a recorded identity a reopened directory could not be checked, so there is nothing
    // to try.
    if (node.lost || !node.identity) return nullptr;
    reopen_locked(node, nullptr, 0);
    if (!node.handle.valid()) return nullptr;
  }
  ++node.pins;
  return &node.handle;
}

void DirHandles::unpin(DirNode& node) {
  const std::lock_guard held(node.mutex);
  --node.pins;
  close_if_done_locked(node);
}

void DirHandles::release(DirNode& node) {
  // fetch_sub returns the count before the subtraction: with 2 pieces left, the first call sees 2
  // and returns, the second sees 1 and tries to close.
  if (node.needed.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  const std::lock_guard held(node.mutex);
  close_if_done_locked(node);
}

void DirHandles::reopen_from(const DirNode& descendant, DirNode& ancestor, std::size_t levels) {
  const std::lock_guard held(ancestor.mutex);
  if (ancestor.handle.valid() || ancestor.lost || !ancestor.identity ||
      ancestor.needed.load(std::memory_order_acquire) == 0)
    return;
  // The caller holds the descendant's handle, so nothing changes it meanwhile.
  reopen_locked(ancestor, &descendant.handle, levels);
}

void DirHandles::reopen_locked(DirNode& node, const platform::Handle* descendant,
                               std::size_t levels) {
  // The caller's node has no valid handle here, so it is off the list and make_room() never tries
  // the mutex this thread already holds.
  make_room();
  auto reopened =
      system_.reopen_ancestor(descendant, levels, path_of(root_, node), *node.identity);
  if (!reopened) {
    node.lost = std::move(reopened).error();
    return;
  }
  node.handle = std::move(*reopened);
  link(node);
}

void DirHandles::close_if_done_locked(DirNode& node) {
  if (node.pins != 0 || !node.handle.valid() || node.needed.load(std::memory_order_acquire) != 0)
    return;
  {
    const std::lock_guard list(list_mutex_);
    unlink_locked(node);
  }
  node.handle.reset();
  open_.fetch_sub(1);
}

void DirHandles::link(DirNode& node) {
  const std::lock_guard list(list_mutex_);
  node.older = newest_;
  node.newer = nullptr;
  if (newest_ != nullptr) {
    newest_->newer = &node;
  } else {
    oldest_ = &node;
  }
  newest_ = &node;
  node.listed_open = true;
  const std::size_t open = open_.fetch_add(1) + 1;
  std::size_t most = most_open_.load();
  // A failed exchange reloads `most`: with open 5 and most 3, if another thread stores 6 first,
  // the loop ends and 6 stays.
  while (open > most && !most_open_.compare_exchange_weak(most, open)) {
  }
}

void DirHandles::unlink_locked(DirNode& node) {
  if (!node.listed_open) return;
  (node.older != nullptr ? node.older->newer : oldest_) = node.newer;
  (node.newer != nullptr ? node.newer->older : newest_) = node.older;
  node.older = nullptr;
  node.newer = nullptr;
  node.listed_open = false;
}

}  // namespace quorvel::scan
