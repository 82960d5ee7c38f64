#include "scan/dir_cache.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/os_error.hpp"
#include "util/assert.hpp"

namespace quorvel::scan {
namespace {

// Records why `node` could not be opened again, unless a thread already has.
void mark_lost(DirNode& node, util::Error why) {
  const std::lock_guard lock(node.lost_mutex);
  if (!node.lost) node.lost = std::move(why);
}

bool is_lost(DirNode& node) {
  const std::lock_guard lock(node.lost_mutex);
  return node.lost.has_value();
}

}  // namespace

DirCache::Held* DirCache::find(const DirNode& node) {
  for (const std::unique_ptr<Held>& held : held_)
    if (held->node == &node) return held.get();
  return nullptr;
}

DirCache::Held& DirCache::add(DirNode& node, platform::Handle handle) {
  // A handle means something only to the thread that opened it, where threads have
  // tables of their own: one cache, one thread.
  if (!owner_) owner_ = std::this_thread::get_id();
  QUORVEL_ASSERT(*owner_ == std::this_thread::get_id());
  make_room();
  held_.push_back(std::make_unique<Held>(Held{&node, std::move(handle), ++clock_, 0}));
  most_open_ = std::max(most_open_, held_.size());
  return *held_.back();
}

void DirCache::clear() {
  QUORVEL_ASSERT(!owner_ || *owner_ == std::this_thread::get_id());
  held_.clear();
  owner_.reset();
}

void DirCache::make_room() {
  if (held_.size() < capacity_) return;
  QUORVEL_ASSERT(*owner_ == std::this_thread::get_id());
  // Nothing in use goes, and nothing that could not be checked if opened again while
  // work is left in it (a directory whose identity could not be read).
  auto gone = held_.end();
  bool gone_done = false;
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    const Held& held = **it;
    if (held.holds != 0) continue;
    const bool done = held.node->needed.load(std::memory_order_acquire) == 0;
    if (!done && !held.node->identity) continue;
    if (gone == held_.end() || (done && !gone_done) ||
        (done == gone_done && held.used < (*gone)->used)) {
      gone = it;
      gone_done = done;
    }
  }
  if (gone != held_.end()) held_.erase(gone);
}

const platform::Handle& DirCache::hold_new(DirNode& node, platform::Handle handle) {
  Held& held = add(node, std::move(handle));
  ++held.holds;
  return held.handle;
}

void DirCache::unhold(DirNode& node) {
  if (Held* held = find(node)) --held->holds;
}

const platform::Handle* DirCache::hold(DirNode& node, DirNode** unreachable) {
  const auto held_now = [&]() -> const platform::Handle* {
    Held* held = find(node);
    ++held->holds;
    held->used = ++clock_;
    return &held->handle;
  };
  if (find(node) != nullptr) return held_now();
  if (is_lost(node) || !node.identity) {
    if (!node.identity) mark_lost(node, platform::io_error("its identity could not be read"));
    *unreachable = &node;
    return nullptr;
  }
  // From its parent or from below, where this thread holds either; else by its path.
  if (auto opened = reopen_from_held(node)) {
    if (!reopen_and_add(node, std::move(*opened))) {
      *unreachable = &node;
      return nullptr;
    }
    return held_now();
  }
  auto by_path = system_.reopen_ancestor(nullptr, 0, path_of(root_, node), *node.identity);
  if (by_path) {
    add(node, std::move(*by_path));
    return held_now();
  }
  // The path failed (too long, say): name by name from the nearest directory above that
  // is held here, or from the root.
  std::vector<DirNode*> way{&node};
  while (way.back()->parent != nullptr && find(*way.back()->parent) == nullptr)
    way.push_back(way.back()->parent);
  for (auto it = way.rbegin(); it != way.rend(); ++it) {
    DirNode& step = **it;
    if (is_lost(step) || !step.identity) {
      *unreachable = &step;
      return nullptr;
    }
    auto opened = reopen_from_held(step);
    if (!reopen_and_add(step, opened ? std::move(*opened)
                                     : system_.reopen_ancestor(nullptr, 0, path_of(root_, step),
                                                               *step.identity))) {
      *unreachable = &step;
      return nullptr;
    }
  }
  return held_now();
}

bool DirCache::reopen_and_add(DirNode& node, util::Result<platform::Handle> opened) {
  if (!opened) {
    mark_lost(node, std::move(opened).error());
    return false;
  }
  add(node, std::move(*opened));
  return true;
}

std::optional<util::Result<platform::Handle>> DirCache::reopen_from_held(DirNode& node) {
  const platform::FileIdentity& identity = *node.identity;
  if (node.parent != nullptr) {
    if (Held* parent = find(*node.parent))
      return system_.reopen_member(parent->handle, node.name, identity);
  }
  // From below: the nearest directory held here that lies under it.
  const Held* below = nullptr;
  std::size_t below_levels = 0;
  for (const std::unique_ptr<Held>& held : held_) {
    std::size_t levels = 0;
    const DirNode* up = held->node;
    while (up != nullptr && up != &node && up->depth > node.depth) {
      up = up->parent;
      ++levels;
    }
    if (up == &node && levels > 0 && (below == nullptr || levels < below_levels)) {
      below = held.get();
      below_levels = levels;
    }
  }
  if (below == nullptr) return std::nullopt;
  return system_.reopen_ancestor(&below->handle, below_levels, path_of(root_, node), identity);
}

}  // namespace quorvel::scan
