#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/handle.hpp"
#include "platform/native_string.hpp"
#include "scan/dir_node.hpp"
#include "scan/walk_system.hpp"
#include "util/error.hpp"

namespace quorvel::scan {

// The directory handles of one walking thread, a few at most. Every handle in it is this
// thread's own, opened by it and closed by it (where the thread has a table of handles of
// its own, no other thread could even use one), so nothing here is shared or locked.
//
// A handle the thread needs and does not hold is opened again: through ".." from a
// directory below it that the thread holds, as the walk does when it comes back up from
// there, however long the path and wherever the directory has been moved meanwhile; else
// by its path; else name by name from the nearest directory above it that the thread
// holds. Only a directory of the identity its lister recorded is accepted, so nothing
// swapped in since is ever read. Past `capacity`, the handle used least recently that
// nothing is using goes, directories with no work left first.
class DirCache {
 public:
  DirCache(std::size_t capacity, WalkSystem& system, const platform::NativeString& root)
      : capacity_(capacity < 2 ? 2 : capacity), system_(system), root_(root) {}
  DirCache(const DirCache&) = delete;
  DirCache& operator=(const DirCache&) = delete;

  // `node`'s handle, held until unhold(node); null where it cannot be had, and then
  // `*unreachable` is the directory that could not be opened again (`node` or one above
  // it), whose `lost` says why.
  const platform::Handle* hold(DirNode& node, DirNode** unreachable);
  // A handle just opened for `node` by its lister, held until unhold(node).
  const platform::Handle& hold_new(DirNode& node, platform::Handle handle);
  void unhold(DirNode& node);
  // Makes room for one handle more, as an open would take.
  void make_room();
  // Closes every handle; on the thread that opened them.
  void clear();

  [[nodiscard]] std::size_t most_open() const { return most_open_; }

 private:
  struct Held {
    DirNode* node;
    platform::Handle handle;
    std::uint64_t used;  // when last held
    std::uint32_t holds;
  };

  Held* find(const DirNode& node);
  Held& add(DirNode& node, platform::Handle handle);
  // Opens `node` again from its parent or a directory below it held here; nothing where
  // this thread holds neither.
  std::optional<util::Result<platform::Handle>> reopen_from_held(DirNode& node);
  // Opens `node` again and holds it; false, with it marked lost, where that fails.
  bool reopen_and_add(DirNode& node, util::Result<platform::Handle> opened);

  std::size_t capacity_;
  WalkSystem& system_;
  const platform::NativeString& root_;
  std::vector<std::unique_ptr<Held>> held_;  // each where it is, whatever comes and goes
  std::optional<std::thread::id> owner_;     // the thread whose handles these are
  std::uint64_t clock_ = 0;
  std::size_t most_open_ = 0;
};

}  // namespace quorvel::scan
