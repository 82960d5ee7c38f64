#include "report/tree_report.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "util/text_pieces.hpp"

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

// Visits every node below the root depth first, each before its children, on an
// explicit stack (a very deep tree costs no machine stack), calling
// visit(node, is_last, prefix) where `prefix` is the kept text of the ancestor levels.
template <class Prefix, class Visit>
void walk_nodes(const scan::TreeNode& root, Prefix& prefix, Visit&& visit) {
  struct Level {
    const scan::TreeNode* node;
    std::size_t next_child;
    std::size_t prefix_len;
  };
  std::vector<Level> stack{{&root, 0, 0}};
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
  out.append(node.name);
  if (const scan::Entry* entry = file_entry(result, node)) {
    out.append(" (lines=");
    util::append_decimal(out, entry->line_count);
    out.append(" chars=");
    util::append_decimal(out, entry->total_chars);
    out.push_back(')');
  }
  out.push_back('\n');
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

util::Result<std::string> render_tree(const scan::ScanResult& result) {
  std::string out;
  if (auto drawn = append_tree(result, out); !drawn) return std::move(drawn).error();
  return out;
}

}  // namespace quorvel::report
