#include "report/tree_report.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "report/text_in_parts.hpp"
#include "util/parallel.hpp"
#include "util/text_pieces.hpp"
#include "util/tuning.hpp"

namespace quorvel::report {
namespace {

constexpr std::string_view k_branch = "\u251C\u2500\u2500 ";  // "├── "
constexpr std::string_view k_last = "\u2514\u2500\u2500 ";    // "└── "
constexpr std::string_view k_pipe = "\u2502   ";              // "│   "
constexpr std::string_view k_blank = "    ";

const scan::Entry* file_entry(const scan::ScanResult& result, const scan::TreeNode& node) {
  if (node.entry_index == scan::TreeNode::k_no_entry) return nullptr;
  const scan::Entry& entry = result.entries()[node.entry_index];
  return scan::kind(entry) == scan::EntryKind::file ? &entry : nullptr;
}

// Visits every node below `root` depth first, each before its children, on an explicit
// stack (a very deep tree costs no machine stack), calling visit(node, is_last, prefix)
// where `prefix` is the kept text of the ancestor levels, beginning with what it held on
// the call.
template <class Prefix, class Visit>
void walk_nodes(const scan::TreeNode& root, Prefix& prefix, Visit&& visit) {
  struct Level {
    const scan::TreeNode* node;
    std::size_t next_child;
    std::size_t prefix_len;
  };
  std::vector<Level> stack{{&root, 0, prefix.size()}};
  while (!stack.empty()) {
    Level& level = stack.back();
    const auto& kids = level.node->children;
    if (level.next_child == kids.size()) {
      stack.pop_back();
      continue;
    }
    const scan::TreeNode& child = kids[level.next_child++];
    const bool last = level.next_child == kids.size();
    prefix.resize(level.prefix_len);
    visit(child, last, prefix);
    if (!child.children.empty()) {
      prefix.append(last ? k_blank : k_pipe);
      stack.push_back({&child, 0, prefix.size()});
    }
  }
}

// Stands in for the prefix text when only its length matters.
struct PrefixLength {
  std::size_t length = 0;
  void resize(std::size_t n) { length = n; }
  void append(std::string_view piece) { length += piece.size(); }
  [[nodiscard]] std::size_t size() const { return length; }
};

// "TREE", the root as typed and ".", each on its own line.
template <class Out>
void append_heading(Out& out, const scan::ScanResult& result) {
  out.append("TREE\n");
  out.append(result.root());
  out.append("\n.\n");
}

// One node's line after its prefix: the branch, the name, and a file's counts.
template <class Out>
void append_node(Out& out, const scan::ScanResult& result, const scan::TreeNode& node, bool last) {
  out.append(last ? k_last : k_branch);
  out.append(node.name());
  if (const scan::Entry* entry = file_entry(result, node)) {
    out.append(" (lines=");
    util::append_decimal(out, entry->line_count);
    out.append(" chars=");
    util::append_decimal(out, entry->total_chars);
    out.push_back(')');
  }
  out.push_back('\n');
}

// A stretch of the drawing that a thread writes on its own: the lines of `count` members
// of one node, side by side from `node` on (more than one only where none of them has
// members), and, for a whole piece, the lines of everything below the last of them.
struct Piece {
  const scan::TreeNode* node;
  std::size_t count;
  bool last;  // the last of them is its node's last member
  bool whole;
  std::string prefix;  // the ancestor levels' text in front of each line
};

// Cuts the drawing of a large tree into pieces in the order they are drawn: the nodes of
// the top `levels` levels that have members are lines of their own, every node below
// them is drawn whole with its subtree, and members without members of their own go by
// runs of up to k_run_most, so that a directory of many files is not a piece per file.
void cut_into_pieces(const scan::TreeNode& node, std::size_t levels, std::string& prefix,
                     std::vector<Piece>& pieces) {
  constexpr std::size_t k_run_most = 256;
  const auto& kids = node.children;
  for (std::size_t i = 0; i < kids.size();) {
    std::size_t end = i + 1;
    if (kids[i].children.empty()) {
      while (end < kids.size() && end - i < k_run_most && kids[end].children.empty()) ++end;
    }
    const bool last = end == kids.size();
    const bool whole = levels == 0 || kids[i].children.empty();
    pieces.push_back({&kids[i], end - i, last, whole, prefix});
    if (!whole) {
      const std::size_t kept = prefix.size();
      prefix.append(last ? k_blank : k_pipe);
      cut_into_pieces(kids[i], levels - 1, prefix, pieces);
      prefix.resize(kept);
    }
    i = end;
  }
}

// How many top levels to draw line by line, so that the levels below them hold enough
// subtrees to keep `threads` threads busy; a few levels at most.
std::size_t levels_to_cut(const scan::TreeNode& root, std::size_t threads) {
  constexpr std::size_t k_most_levels = 4;
  const std::size_t wanted = 16 * threads;
  std::vector<const scan::TreeNode*> level{&root};
  std::vector<const scan::TreeNode*> below;
  for (std::size_t levels = 0;; ++levels) {
    below.clear();
    for (const scan::TreeNode* node : level)
      for (const scan::TreeNode& kid : node->children) below.push_back(&kid);
    if (below.size() >= wanted || levels == k_most_levels) return levels;
    const bool deeper = std::any_of(below.begin(), below.end(),
                                    [](const scan::TreeNode* n) { return !n->children.empty(); });
    if (!deeper) return levels;
    level.swap(below);
  }
}

template <class Out>
void append_piece(Out& out, const scan::ScanResult& result, const Piece& piece) {
  for (std::size_t i = 0; i + 1 < piece.count; ++i) {
    out.append(piece.prefix);
    append_node(out, result, piece.node[i], false);
  }
  const scan::TreeNode& closing = piece.node[piece.count - 1];
  out.append(piece.prefix);
  append_node(out, result, closing, piece.last);
  if (!piece.whole || closing.children.empty()) return;
  std::string prefix = piece.prefix;
  prefix.append(piece.last ? k_blank : k_pipe);
  walk_nodes(closing, prefix, [&](const scan::TreeNode& node, bool last, const std::string& p) {
    out.append(p);
    append_node(out, result, node, last);
  });
}

}  // namespace

std::size_t tree_report_size(const scan::ScanResult& result) {
  util::LengthCounter size;
  append_heading(size, result);
  PrefixLength prefix;
  walk_nodes(result.tree(), prefix,
             [&](const scan::TreeNode& node, bool last, const PrefixLength& p) {
               size.length += p.size();
               append_node(size, result, node, last);
             });
  return size.length;
}

util::Status append_tree(const scan::ScanResult& result, std::string& out) {
  if (auto readable = result.require(k_tree_report_reads); !readable) return readable;
  // Sized exactly up front: the report of a huge tree is one allocation, not a series of
  // doublings that briefly hold two copies.
  out.reserve(out.size() + tree_report_size(result));
  append_heading(out, result);
  std::string prefix;
  walk_nodes(result.tree(), prefix,
             [&](const scan::TreeNode& node, bool last, const std::string& p) {
               out.append(p);
               append_node(out, result, node, last);
             });
  return {};
}

util::Result<std::string> render_tree(const scan::ScanResult& result, util::ThreadPool* pool) {
  const std::size_t threads = pool != nullptr ? pool->size() : 1;
  // A small tree is not worth a thread.
  if (threads <= 1 || result.entries().size() < util::k_part_least) {
    std::string drawing;
    if (auto drawn = append_tree(result, drawing); !drawn) return std::move(drawn).error();
    return drawing;
  }
  if (auto readable = result.require(k_tree_report_reads); !readable)
    return std::move(readable).error();
  std::vector<Piece> pieces;
  std::string prefix;
  cut_into_pieces(result.tree(), levels_to_cut(result.tree(), threads), prefix, pieces);
  // Runs of pieces, a few per thread, so that threads done with small subtrees take more.
  const util::Parts cut = util::Parts::of(pieces.size(), 8 * threads, 1);
  return write_in_parts(
      cut.count, pool, [&](auto& out) { append_heading(out, result); },
      [&](auto& out, std::size_t run) {
        for (std::size_t i = cut.begin(run); i < cut.begin(run + 1); ++i)
          append_piece(out, result, pieces[i]);
      });
}

}  // namespace quorvel::report
