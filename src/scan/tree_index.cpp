#include "scan/tree_index.hpp"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "util/parallel.hpp"
#include "util/tuning.hpp"

namespace quorvel::scan {
namespace {

// Node paths that no entry spells out, kept where they never move (a deque does not move
// its elements as it grows) and shared by the parts indexed side by side.
class OwnedText {
 public:
  explicit OwnedText(std::deque<std::string>& texts) : texts_(texts) {}
  std::string_view keep(std::string text) {
    const std::lock_guard lock(mutex_);
    return texts_.emplace_back(std::move(text));
  }

 private:
  std::mutex mutex_;
  std::deque<std::string>& texts_;
};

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

bool name_less(const TreeNode& node, std::string_view name) {
  return node.name() < name;
}

// The child of `parent` for the piece of `rel_path` that ends at `piece_end`, inserted in
// name order when missing. Sorted input nearly always appends, so the last child is tried
// before a binary search. Whether the parent is the root is told, not read from its path:
// a node named "." below the root has the root's path text, yet its children's paths
// still begin with "./".
TreeNode& child_named(TreeNode& parent, bool parent_is_root, std::string_view rel_path,
                      std::string_view name, std::size_t piece_end, OwnedText& owned_text) {
  auto& kids = parent.children;
  if (!kids.empty() && kids.back().name() == name) return kids.back();
  auto at = kids.end();
  if (!kids.empty() && kids.back().name() > name) {
    at = std::lower_bound(kids.begin(), kids.end(), name, name_less);
    if (at != kids.end() && at->name() == name) return *at;
  }
  std::string_view node_path = name;
  if (!parent_is_root) {
    // The entry's own prefix is the node's path unless empty pieces were dropped from
    // it, which shows as a length that differs from parent + "/" + name.
    node_path = rel_path.substr(0, piece_end);
    if (node_path.size() != parent.rel_path().size() + 1 + name.size()) {
      std::string joined;
      joined.reserve(parent.rel_path().size() + 1 + name.size());
      joined.append(parent.rel_path()).push_back('/');
      joined.append(name);
      node_path = owned_text.keep(std::move(joined));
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

// The first pair out of order among entries [from - 1, to), as an error, or success: a
// part checks the pair it begins with too, so no boundary between parts goes unchecked.
util::Status check_order_in(const EntryList& entries, std::size_t from, std::size_t to) {
  for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i)
    if (auto ordered = in_path_order(entries[i - 1], entries[i]); !ordered) return ordered;
  return {};
}

// The one rule that indexes: every entry of [from, to) but the root's own is added below
// `root` piece by piece; a node on the way is a directory, and the node an entry ends at
// takes the entry's is_dir and, where it has none yet and the entry spells its path, the
// entry's index.
void index_part(const EntryList& entries, std::size_t from, std::size_t to, TreeNode& root,
                OwnedText& owned_text) {
  // The path of nodes to the previous entry: consecutive sorted paths share a prefix, so
  // each entry starts from where they part instead of from the top.
  std::vector<TreeNode*> trail{&root};
  std::vector<std::string_view> previous;
  std::vector<std::string_view> pieces;
  for (std::size_t index = from; index < to; ++index) {
    const Entry& entry = entries[index];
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
    if (leaf.entry_index == TreeNode::k_no_entry && leaf.rel_path() == entry.rel_path)
      leaf.entry_index = static_cast<std::uint32_t>(index);
    std::swap(previous, pieces);
  }
}

// Joins into `into` the tree of a later part of the same sorted list: what that part
// says of a node it also has is what indexing it after `into`'s part would have left
// (its is_dir, and an entry index only where `into` has none), and every other node moves
// over whole. A loop, not a recursion: two parts of a deep chain meet thousands of levels
// down.
void join_later(TreeNode& into, TreeNode&& later) {
  std::vector<std::pair<TreeNode*, TreeNode*>> pending{{&into, &later}};
  while (!pending.empty()) {
    auto [a, b] = pending.back();
    pending.pop_back();
    std::vector<TreeNode>& mine = a->children;
    std::vector<TreeNode>& theirs = b->children;
    if (theirs.empty()) continue;
    if (mine.empty() || mine.back().name() < theirs.front().name()) {
      mine.insert(mine.end(), std::make_move_iterator(theirs.begin()),
                  std::make_move_iterator(theirs.end()));
      continue;
    }
    std::vector<TreeNode> merged;
    merged.reserve(mine.size() + theirs.size());
    std::vector<std::pair<std::size_t, TreeNode*>> shared;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < mine.size() || j < theirs.size()) {
      if (j == theirs.size() || (i < mine.size() && mine[i].name() < theirs[j].name())) {
        merged.push_back(std::move(mine[i++]));
      } else if (i == mine.size() || theirs[j].name() < mine[i].name()) {
        merged.push_back(std::move(theirs[j++]));
      } else {
        TreeNode& kept = merged.emplace_back(std::move(mine[i++]));
        kept.is_dir = theirs[j].is_dir;
        if (kept.entry_index == TreeNode::k_no_entry) kept.entry_index = theirs[j].entry_index;
        shared.emplace_back(merged.size() - 1, &theirs[j++]);
      }
    }
    mine = std::move(merged);
    for (const auto& [at, other] : shared) pending.emplace_back(&mine[at], other);
  }
}

}  // namespace

util::Status check_path_order(const EntryList& entries, util::ThreadPool* pool) {
  const std::size_t threads = pool != nullptr ? pool->size() : 1;
  const util::Parts parts = util::Parts::of(entries.size(), threads, util::k_index_part_least);
  std::vector<util::Status> ordered(parts.count);
  const auto check = [&](std::size_t part) {
    ordered[part] = check_order_in(entries, parts.begin(part), parts.begin(part + 1));
  };
  if (pool != nullptr && parts.count > 1) {
    util::parallel_for(*pool, parts.count, check);
  } else {
    for (std::size_t part = 0; part < parts.count; ++part) check(part);
  }
  // The first pair out of order is the one reported, as a check in one pass would.
  for (util::Status& status : ordered)
    if (!status) return status;
  return {};
}

util::Result<TreeNode> build_tree_index(const EntryList& sorted_entries,
                                        std::deque<std::string>& owned_text,
                                        util::ThreadPool* pool) {
  if (auto ordered = check_path_order(sorted_entries, pool); !ordered)
    return std::move(ordered).error();
  const std::size_t threads = pool != nullptr ? pool->size() : 1;
  const util::Parts parts =
      util::Parts::of(sorted_entries.size(), threads, util::k_index_part_least);
  std::vector<TreeNode> trees;
  OwnedText texts(owned_text);
  for (std::size_t part = 0; part < parts.count; ++part) trees.emplace_back(".", ".", true);
  const auto index = [&](std::size_t part) {
    index_part(sorted_entries, parts.begin(part), parts.begin(part + 1), trees[part], texts);
  };
  if (pool != nullptr && parts.count > 1) {
    util::parallel_for(*pool, parts.count, index);
  } else {
    index(0);
  }
  for (std::size_t part = 1; part < parts.count; ++part)
    join_later(trees[0], std::move(trees[part]));
  return std::move(trees[0]);
}

}  // namespace quorvel::scan
