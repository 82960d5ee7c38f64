#include "scan/tree_index.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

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

// The child of `parent` for the piece of `rel_path` that ends at `piece_end`, inserted in
// name order when missing. Sorted input nearly always appends, so the last child is tried
// before a binary search. Whether the parent is the root is told, not read from its path:
// a node named "." below the root has the root's path text, yet its children's paths
// still begin with "./".
TreeNode& child_named(TreeNode& parent, bool parent_is_root, std::string_view rel_path,
                      std::string_view name, std::size_t piece_end,
                      std::deque<std::string>& owned_text) {
  auto& kids = parent.children;
  if (!kids.empty() && kids.back().name == name) return kids.back();
  auto at = kids.end();
  if (!kids.empty() && kids.back().name > name) {
    at = std::lower_bound(kids.begin(), kids.end(), name,
                          [](const TreeNode& n, std::string_view key) { return n.name < key; });
    if (at != kids.end() && at->name == name) return *at;
  }
  std::string_view node_path = name;
  if (!parent_is_root) {
    // The entry's own prefix is the node's path unless empty pieces were dropped from
    // it, which shows as a length that differs from parent + "/" + name.
    node_path = rel_path.substr(0, piece_end);
    if (node_path.size() != parent.rel_path.size() + 1 + name.size()) {
      std::string& joined = owned_text.emplace_back();
      joined.reserve(parent.rel_path.size() + 1 + name.size());
      joined.append(parent.rel_path).push_back('/');
      joined.append(name);
      node_path = joined;
    }
  }
  return *kids.emplace(at, name, node_path, false);
}

// Whether `later` may follow `earlier` in a sorted list; an error naming both when not.
util::Status in_path_order(const Entry& earlier, const Entry& later) {
  if (later.rel_path >= earlier.rel_path) return {};
  return util::Error("entries out of path order: \"" + earlier.rel_path + "\" before \"" +
                     later.rel_path + "\"");
}

}  // namespace

util::Status check_path_order(const std::vector<Entry>& entries) {
  for (std::size_t i = 1; i < entries.size(); ++i)
    if (auto ordered = in_path_order(entries[i - 1], entries[i]); !ordered) return ordered;
  return {};
}

util::Result<TreeNode> build_tree_index(const std::vector<Entry>& sorted_entries,
                                        std::deque<std::string>& owned_text) {
  TreeNode root(".", ".", true);
  // The path of nodes to the previous entry: consecutive sorted paths share a prefix, so
  // each entry starts from where they part instead of from the root.
  std::vector<TreeNode*> trail{&root};
  std::vector<std::string_view> previous;
  std::vector<std::string_view> pieces;
  for (std::size_t index = 0; index < sorted_entries.size(); ++index) {
    const Entry& entry = sorted_entries[index];
    if (index != 0) {
      if (auto ordered = in_path_order(sorted_entries[index - 1], entry); !ordered)
        return std::move(ordered).error();
    }
    if (entry.rel_path == ".") continue;
    split_pieces(entry.rel_path, pieces);
    if (pieces.empty()) continue;
    std::size_t shared = 0;
    while (shared < pieces.size() && shared < previous.size() && pieces[shared] == previous[shared])
      ++shared;
    trail.resize(shared + 1);
    for (std::size_t i = shared; i < pieces.size(); ++i) {
      const std::size_t piece_end =
          static_cast<std::size_t>(pieces[i].data() - entry.rel_path.data()) + pieces[i].size();
      trail.push_back(
          &child_named(*trail.back(), i == 0, entry.rel_path, pieces[i], piece_end, owned_text));
    }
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
