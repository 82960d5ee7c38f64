#include "scan/model.hpp"

namespace quorvel::scan {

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
    TreeNode node = std::move(pending.back());
    pending.pop_back();
    for (TreeNode& child : node.children) pending.push_back(std::move(child));
    node.children.clear();  // each moved-from child is now childless, so this is flat
  }
}

}  // namespace quorvel::scan
