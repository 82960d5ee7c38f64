#include "scan/tree_index.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "scan/pool.hpp"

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

// Indexes entries[from, to) below `top`: every one of them is a member of `top`'s subtree,
// its rel_path beginning with `top`'s path and a separator (any entry at all, for the
// root). The order is checked as it goes when `check_order` is set.
util::Status index_below(const std::vector<Entry>& entries, std::size_t from, std::size_t to,
                         TreeNode& top, bool top_is_root, bool check_order,
                         std::deque<std::string>& owned_text) {
  const std::size_t skip = top_is_root ? 0 : top.rel_path.size() + 1;
  // The path of nodes to the previous entry: consecutive sorted paths share a prefix, so
  // each entry starts from where they part instead of from the top.
  std::vector<TreeNode*> trail{&top};
  std::vector<std::string_view> previous;
  std::vector<std::string_view> pieces;
  for (std::size_t index = from; index < to; ++index) {
    const Entry& entry = entries[index];
    if (check_order && index != from) {
      if (auto ordered = in_path_order(entries[index - 1], entry); !ordered) return ordered;
    }
    if (top_is_root && entry.rel_path == ".") continue;
    split_pieces(std::string_view(entry.rel_path).substr(skip), pieces);
    if (pieces.empty()) continue;
    std::size_t shared = 0;
    while (shared < pieces.size() && shared < previous.size() && pieces[shared] == previous[shared])
      ++shared;
    trail.resize(shared + 1);
    for (std::size_t i = shared; i < pieces.size(); ++i) {
      const std::size_t piece_end =
          static_cast<std::size_t>(pieces[i].data() - entry.rel_path.data()) + pieces[i].size();
      trail.push_back(&child_named(*trail.back(), top_is_root && i == 0, entry.rel_path, pieces[i],
                                   piece_end, owned_text));
    }
    const std::size_t k = pieces.size();
    for (std::size_t i = 0; i + 1 < k; ++i) trail[i + 1]->is_dir = true;
    TreeNode& leaf = *trail[k];
    leaf.is_dir = entry.is_dir;
    if (leaf.entry_index == TreeNode::k_no_entry && leaf.rel_path == entry.rel_path)
      leaf.entry_index = index;
    std::swap(previous, pieces);
  }
  return {};
}

// Whether a path is made of non-empty names joined by single separators, as every path a
// scan makes is. Such a path spells out each of its nodes' paths, and all the paths below
// a node follow each other in sorted order, so a sorted list of them can be cut into
// subtrees indexed independently.
bool plain_path(std::string_view path) {
  return !path.empty() && path.front() != '/' && path.back() != '/' &&
         path.find("//") == std::string_view::npos;
}

// Parts of a list for `threads` threads, none too short to be worth a thread.
Parts parts_for(std::size_t n, std::size_t threads) {
  constexpr std::size_t k_part_min = 4 * 1024;
  return Parts::of(n, threads, k_part_min);
}

// Whether holds(i) is true of every i in [from, from + n), looked at in parts side by side.
template <class Holds>
bool all_in_parts(std::size_t from, std::size_t n, std::size_t threads, const Holds& holds) {
  const Parts parts = parts_for(n, threads);
  std::vector<char> all(parts.count, 1);
  run_in_parallel(parts.count, parts.count, [&](std::size_t part) {
    for (std::size_t i = from + parts.begin(part); i < from + parts.begin(part + 1) && all[part];
         ++i)
      all[part] = holds(i) ? 1 : 0;
  });
  return std::all_of(all.begin(), all.end(), [](char held) { return held != 0; });
}

// The first pair of entries in [from, to) out of order, as an error, or success.
util::Status check_order_in(const std::vector<Entry>& entries, std::size_t from, std::size_t to) {
  for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i)
    if (auto ordered = in_path_order(entries[i - 1], entries[i]); !ordered) return ordered;
  return {};
}

// Cuts a list of plain paths into subtrees for threads to index. The members of `node`
// (entries[from, to), their paths all beginning `prefix` bytes in with the member's
// name) are made here, each with its own fields; the entries below each member become a
// task, or, for a member holding much of the tree, are cut again one level down.
class SubtreeCutter {
 public:
  struct Task {
    TreeNode* node;
    std::size_t from;
    std::size_t to;
  };

  SubtreeCutter(const std::vector<Entry>& entries, std::size_t most_per_task, std::size_t threads)
      : entries_(entries), most_per_task_(most_per_task), threads_(threads) {}

  void cut(TreeNode& node, bool is_root, std::size_t from, std::size_t to, std::size_t prefix,
           std::size_t level) {
    if (threads_ > 1 && to - from > 2 * most_per_task_ && flat(from, to, prefix)) {
      make_flat_members(node, is_root, from, to, prefix);
      return;
    }
    // The member names' runs, found in one pass; the members are all made before any is
    // cut further, so that no later insertion moves a member a task points at.
    struct Run {
      std::string_view name;
      std::size_t from;
      std::size_t to;
    };
    std::vector<Run> runs;
    std::deque<std::string> unused;  // plain paths spell out every node's path
    for (std::size_t i = from; i < to;) {
      const Entry& entry = entries_[i];
      if (is_root && entry.rel_path == ".") {
        ++i;
        continue;
      }
      const std::string_view path = entry.rel_path;
      const std::size_t end = std::min(path.find('/', prefix), path.size());
      const std::string_view name = path.substr(prefix, end - prefix);
      TreeNode& member = child_named(node, is_root, path, name, end, unused);
      if (end == path.size()) {
        member.is_dir = entry.is_dir;
        if (member.entry_index == TreeNode::k_no_entry) member.entry_index = i;
        ++i;
        continue;
      }
      // Every path below this member begins with the same bytes up to its separator, and
      // in a sorted list they follow each other.
      const std::string_view below = path.substr(0, end + 1);
      const auto past = std::partition_point(
          entries_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
          entries_.begin() + static_cast<std::ptrdiff_t>(to), [&](const Entry& e) {
            return std::string_view(e.rel_path).substr(0, below.size()) == below;
          });
      const auto j = static_cast<std::size_t>(past - entries_.begin());
      member.is_dir = true;
      runs.push_back({name, i, j});
      i = j;
    }
    for (const Run& run : runs) {
      TreeNode& member =
          *std::lower_bound(node.children.begin(), node.children.end(), run.name,
                            [](const TreeNode& n, std::string_view key) { return n.name < key; });
      // A chain of large directories is cut a few levels down at most: the levels above
      // are made on this thread, and a deep chain must not recurse once per level.
      if (run.to - run.from > most_per_task_ && level < k_max_level) {
        cut(member, false, run.from, run.to, member.rel_path.size() + 1, level + 1);
      } else {
        tasks_.push_back({&member, run.from, run.to});
      }
    }
  }

  [[nodiscard]] const std::vector<Task>& tasks() const { return tasks_; }

 private:
  static constexpr std::size_t k_max_level = 8;

  // Whether every entry of [from, to) is a member itself, with nothing below it: a long
  // directory of files.
  bool flat(std::size_t from, std::size_t to, std::size_t prefix) const {
    return all_in_parts(from, to - from, threads_, [&](std::size_t i) {
      return entries_[i].rel_path.find('/', prefix) == std::string::npos;
    });
  }

  // Makes the members of a flat stretch in parts side by side: in a sorted list their
  // names ascend, so each part's members are counted first and then made in their places
  // among the node's members. No two entries of one path are split between parts.
  void make_flat_members(TreeNode& node, bool is_root, std::size_t from, std::size_t to,
                         std::size_t prefix) {
    const Parts cut = parts_for(to - from, threads_);
    const std::size_t parts = cut.count;
    std::vector<std::size_t> bounds(parts + 1);
    for (std::size_t part = 0; part <= parts; ++part) {
      std::size_t at = from + cut.begin(part);
      while (at > from && at < to && entries_[at].rel_path == entries_[at - 1].rel_path) ++at;
      bounds[part] = std::max(at, part == 0 ? from : bounds[part - 1]);
    }
    // An entry begins a member unless it is the root or repeats the path before it.
    const auto begins_member = [&](std::size_t i, std::size_t part_from) {
      const std::string& path = entries_[i].rel_path;
      return !(is_root && path == ".") && (i == part_from || path != entries_[i - 1].rel_path);
    };
    std::vector<std::size_t> first(parts + 1, 0);
    run_in_parallel(parts, parts, [&](std::size_t part) {
      for (std::size_t i = bounds[part]; i < bounds[part + 1]; ++i)
        if (begins_member(i, bounds[part])) ++first[part + 1];
    });
    for (std::size_t part = 0; part < parts; ++part) first[part + 1] += first[part];
    node.children.resize(first[parts]);
    run_in_parallel(parts, parts, [&](std::size_t part) {
      std::size_t made = first[part];
      for (std::size_t i = bounds[part]; i < bounds[part + 1]; ++i) {
        const std::string_view path = entries_[i].rel_path;
        if (is_root && path == ".") continue;
        if (begins_member(i, bounds[part])) {
          TreeNode& member = node.children[made++];
          member.name = path.substr(prefix);
          member.rel_path = is_root ? member.name : path;
          member.entry_index = i;
        }
        // Of a path listed more than once, the last entry tells what the node is.
        node.children[made - 1].is_dir = entries_[i].is_dir;
      }
    });
  }

  const std::vector<Entry>& entries_;
  std::size_t most_per_task_;
  std::size_t threads_;
  std::vector<Task> tasks_;
};

}  // namespace

util::Status check_path_order(const std::vector<Entry>& entries, std::size_t threads) {
  const Parts parts = parts_for(entries.size(), threads);
  std::vector<util::Status> ordered(parts.count);
  run_in_parallel(parts.count, parts.count, [&](std::size_t part) {
    ordered[part] = check_order_in(entries, parts.begin(part), parts.begin(part + 1));
  });
  // The first pair out of order is the one reported, as a check in one pass would.
  for (util::Status& status : ordered)
    if (!status) return status;
  return {};
}

util::Result<TreeNode> build_tree_index(const std::vector<Entry>& sorted_entries,
                                        std::deque<std::string>& owned_text, std::size_t threads) {
  TreeNode root(".", ".", true);
  const std::size_t n = sorted_entries.size();
  const std::size_t parts = parts_for(n, threads).count;
  // A list too small to be worth a thread is indexed in one pass here, checked as it
  // goes; so is one with paths no scan makes, once checked in parts.
  if (parts > 1) {
    if (auto ordered = check_path_order(sorted_entries, parts); !ordered)
      return std::move(ordered).error();
  }
  const bool plain = parts > 1 && all_in_parts(0, n, parts, [&](std::size_t i) {
                       const std::string& path = sorted_entries[i].rel_path;
                       return path == "." || plain_path(path);
                     });
  if (!plain) {
    const bool check_order = parts <= 1;
    if (auto indexed = index_below(sorted_entries, 0, n, root, true, check_order, owned_text);
        !indexed)
      return std::move(indexed).error();
    return root;
  }
  // Several tasks per thread, so that threads done with small subtrees take more.
  SubtreeCutter cutter(sorted_entries, std::max<std::size_t>(n / (4 * parts), 1), parts);
  cutter.cut(root, true, 0, n, 0, 0);
  const auto& tasks = cutter.tasks();
  run_in_parallel(tasks.size(), parts, [&](std::size_t t) {
    std::deque<std::string> no_text;  // plain paths spell out every node's path
    (void)index_below(sorted_entries, tasks[t].from, tasks[t].to, *tasks[t].node, false, false,
                      no_text);
  });
  return root;
}

}  // namespace quorvel::scan
