#include "scan/tree_index.hpp"

#include <algorithm>
#include <string_view>

namespace quorvel::scan {
namespace {

void split_pieces(std::string_view rel_path, std::vector<std::string_view>& pieces) {
  pieces.clear();
  std::size_t start = 0;
  while (start <= rel_path.size()) {
    std::size_t end = rel_path.find('/', start);
    if (end == std::string_view::npos) end = rel_path.size();
    if (end > start) pieces.push_back(rel_path.substr(start, end - start));
    start = end + 1;
  }
}

// The child of `parent` named `name`, inserted in name order when missing. Sorted input
// nearly always appends, so the last child is tried before a binary search.
TreeNode& child_named(TreeNode& parent, std::string_view name) {
  auto& kids = parent.children;
  if (!kids.empty() && kids.back().name == name) return kids.back();
  auto at = kids.end();
  if (!kids.empty() && std::string_view(kids.back().name) > name) {
    at = std::lower_bound(kids.begin(), kids.end(), name,
                          [](const TreeNode& n, std::string_view key) { return std::string_view(n.name) < key; });
    if (at != kids.end() && at->name == name) return *at;
  }
  std::string rel_path;
  if (parent.rel_path == ".") {
    rel_path = std::string(name);
  } else {
    rel_path.reserve(parent.rel_path.size() + 1 + name.size());
    rel_path.append(parent.rel_path).push_back('/');
    rel_path.append(name);
  }
  return *kids.emplace(at, std::string(name), std::move(rel_path), false);
}

}  // namespace

TreeNode build_tree_index(const std::vector<Entry>& sorted_entries) {
  TreeNode root(".", ".", true);
  // The path of nodes to the previous entry: consecutive sorted paths share a prefix, so
  // each entry starts from where they part instead of from the root.
  std::vector<TreeNode*> trail{&root};
  std::vector<std::string_view> previous;
  std::vector<std::string_view> pieces;
  for (std::size_t index = 0; index < sorted_entries.size(); ++index) {
    const Entry& entry = sorted_entries[index];
    if (entry.rel_path == ".") continue;
    split_pieces(entry.rel_path, pieces);
    if (pieces.empty()) continue;
    std::size_t shared = 0;
    while (shared < pieces.size() && shared < previous.size() && pieces[shared] == previous[shared])
      ++shared;
    trail.resize(shared + 1);
    for (std::size_t i = shared; i < pieces.size(); ++i) trail.push_back(&child_named(*trail.back(), pieces[i]));
    const std::size_t k = pieces.size();
    for (std::size_t i = 0; i + 1 < k; ++i) trail[i + 1]->is_dir = true;
    TreeNode& leaf = *trail[k];
    leaf.is_dir = entry.is_dir;
    if (leaf.entry_index == TreeNode::k_no_entry && leaf.rel_path == entry.rel_path)
      leaf.entry_index = index;
    std::swap(previous, pieces);
  }
  return root;
}

}  // namespace quorvel::scan
