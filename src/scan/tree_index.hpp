#pragma once

#include <deque>
#include <string>
#include <vector>

#include "scan/model.hpp"
#include "util/error.hpp"

namespace quorvel::scan {

// The tree index of entries sorted by rel_path: one node per path component, children in
// ascending name byte order, each node linked to the first entry with its rel_path.
// Node texts view the entries' paths; the few that no entry spells out (where empty
// pieces were dropped) are kept in `owned_text`. Entries out of order are refused. A long
// list is indexed on up to `threads` threads, subtree by subtree.
util::Result<TreeNode> build_tree_index(const std::vector<Entry>& sorted_entries,
                                        std::deque<std::string>& owned_text,
                                        std::size_t threads = 1);

// Success when every entry's rel_path sorts at or after the one before it; a long list is
// checked on up to `threads` threads.
util::Status check_path_order(const std::vector<Entry>& entries, std::size_t threads = 1);

}  // namespace quorvel::scan
