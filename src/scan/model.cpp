/*
 * Names entry kinds, builds a ScanResult from sorted entries and takes trees of nodes apart
 * without deep recursion. Building either indexes the entries or only checks their order, and an
 * error from that step is returned before any result exists for the caller. The parts recorded
 * then are what `require` later answers from.
 */
#include "scan/model.hpp"

#include <utility>

#include "scan/tree_index.hpp"

namespace quorvel::scan {

// The first flag set wins, in the order directory, file, symlink; an entry with none of them is
// `other`.
EntryKind kind(const Entry& entry) {
  if (entry.is_dir) return EntryKind::dir;
  if (entry.is_file) return EntryKind::file;
  if (entry.is_symlink) return EntryKind::symlink;
  return EntryKind::other;
}

std::string_view kind_name(EntryKind kind) {
  switch (kind) {
    case EntryKind::dir:
      return "dir";
    case EntryKind::file:
      return "file";
    case EntryKind::symlink:
      return "symlink";
    case EntryKind::other:
      break;
  }
  return "other";
}

TreeNode::~TreeNode() {
  if (children.empty()) return;
  std::vector<TreeNode> pending = std::move(children);
  while (!pending.empty()) {
    // The node is moved out before the pop because the pushes below may reallocate `pending`,
    // which would leave a reference into it dangling.
    TreeNode node = std::move(pending.back());
    pending.pop_back();
    for (TreeNode& child : node.children) pending.push_back(std::move(child));
    node.children.clear();  // each moved-from child is now childless, so this is flat
  }
}

util::Result<ScanResult> ScanResult::from_sorted(std::string root,
                                                 platform::NativeString canonical_root,
                                                 std::vector<Entry> sorted_entries, ScanParts parts,
                                                 std::size_t threads) {
  ScanResult result;
  if (parts.tree_index) {
    // The index checks the order as it goes, where each path is at hand anyway.
    auto tree = build_tree_index(sorted_entries, result.tree_text_, threads);
    if (!tree) return std::move(tree).error();
    result.tree_ = std::move(*tree);
  } else if (auto sorted = check_path_order(sorted_entries, threads); !sorted) {
    return std::move(sorted).error();
  }
  result.root_ = std::move(root);
  result.canonical_root_ = std::move(canonical_root);
  // Moving the vector keeps its elements where they are, so the tree's views stay valid.
  result.entries_ = std::move(sorted_entries);
  result.parts_ = parts;
  return result;
}

// Reports only the first missing part, in the order paths, content, index. A default-constructed
// result has every part flag set, so it passes.
util::Status ScanResult::require(const ScanParts& needed) const {
  if (needed.abs_paths && !parts_.abs_paths)
    return util::Error("the scan result holds no absolute paths");
  if (needed.content && !parts_.content)
    return util::Error("the scan result holds no file content");
  if (needed.tree_index && !parts_.tree_index)
    return util::Error("the scan result holds no tree index");
  return {};
}

}  // namespace quorvel::scan
