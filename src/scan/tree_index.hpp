#pragma once

#include <deque>
#include <string>

#include "scan/model.hpp"
#include "util/error.hpp"

namespace quorvel::util {
class ThreadPool;
}

namespace quorvel::scan {

// The tree index of entries sorted by rel_path: one node per path component, children in
// ascending name byte order, each node linked to the first entry with its rel_path.
// Node texts view the entries' paths; the few that no entry spells out (where empty
// pieces were dropped) are kept in `owned_text`. Entries out of order are refused. A long
// list is indexed in parts on the pool's threads, each part by the same rule, and the
// parts' trees then joined where they meet.
util::Result<TreeNode> build_tree_index(const EntryList& sorted_entries,
                                        std::deque<std::string>& owned_text,
                                        util::ThreadPool* pool = nullptr);

// Success when every entry's rel_path sorts at or after the one before it; a long list is
// checked in parts on the pool's threads.
util::Status check_path_order(const EntryList& entries, util::ThreadPool* pool = nullptr);

}  // namespace quorvel::scan
