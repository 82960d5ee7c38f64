#pragma once

#include <vector>

#include "scan/model.hpp"

namespace quorvel::scan {

// The tree index of entries sorted by rel_path: one node per path component, children in
// ascending name byte order, each node linked to the first entry with its rel_path.
TreeNode build_tree_index(const std::vector<Entry>& sorted_entries);

}  // namespace quorvel::scan
