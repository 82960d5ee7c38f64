#pragma once

#include <deque>
#include <string>
#include <vector>

#include "scan/model.hpp"

namespace quorvel::scan {

// The tree index of entries sorted by rel_path: one node per path component, children in
// ascending name byte order, each node linked to the first entry with its rel_path.
// Node texts view the entries' paths; the few that no entry spells out (where empty
// pieces were dropped) are kept in `owned_text`.
TreeNode build_tree_index(const std::vector<Entry>& sorted_entries,
                          std::deque<std::string>& owned_text);

}  // namespace quorvel::scan
