#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/native_string.hpp"
#include "scan/dir_node.hpp"
#include "scan/model.hpp"
#include "scan/scan_progress.hpp"
#include "scan/walk_system.hpp"

namespace quorvel::util {
class ThreadPool;
}

namespace quorvel::scan {

struct WalkSettings {
  platform::NativeString root;  // canonical
  // Objects down to this depth are reported (the root is at 0); directories at it are
  // not listed.
  std::uint64_t max_depth = std::numeric_limits<std::uint64_t>::max();
  bool include_hidden = false;
  // The root's own path is hidden: every object is left out, and the walk goes on only
  // for the warnings it meets.
  bool drop_all = false;
  std::uint64_t max_bytes = 0;
  ScanParts parts;
  std::size_t directory_handles = 10;  // open at once, at most, wherever possible
  WalkSystem* system = &WalkSystem::real();
  ScanProgress* progress = nullptr;
  // Takes each warning's text, in walk order; never two at once.
  std::function<void(std::string_view)> warn;
};

// What a walk made: every entry, where the thread that made it keeps it, with its place
// in the walk beside it (places[i][j] is the place of entries[i][j]).
struct Walked {
  std::vector<std::vector<Entry>> entries;
  std::vector<std::vector<Place>> places;
  std::vector<std::deque<DirNode>> dirs;  // what the places point to
  std::vector<NativeRelPath> natives;     // of the entries whose rel_path does not spell it
  std::size_t most_open_handles = 0;
};

// Walks the tree below the canonical root on every thread of the pool, depth first,
// never following links. Each directory is a piece of work that any thread may take:
// it is opened relative to its parent's handle, listed whole, and its members are
// examined, its files read and measured (a long directory's files in batches that other
// threads may take), while its subdirectories are offered to the others. What comes out
// is the same whatever the number of threads: the same entries at the same places, and
// the same warnings in the same order. An exception on any thread (out of memory, say)
// stops every thread and is rethrown here.
Walked walk(const WalkSettings& settings, util::ThreadPool& pool);

}  // namespace quorvel::scan
