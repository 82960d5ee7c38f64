#include "report/tree_report.hpp"

#include <charconv>
#include <string_view>
#include <vector>

namespace quorvel::report {
namespace {

constexpr std::string_view k_branch = "\u251C\u2500\u2500 ";  // "├── "
constexpr std::string_view k_last = "\u2514\u2500\u2500 ";    // "└── "
constexpr std::string_view k_pipe = "\u2502   ";              // "│   "
constexpr std::string_view k_blank = "    ";

void append_number(std::string& out, std::uint64_t value) {
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

void append_node_line(const scan::ScanResult& result, const scan::TreeNode& node, bool last,
                      const std::string& prefix, std::string& out) {
  out.append(prefix);
  out.append(last ? k_last : k_branch);
  out.append(node.name);
  if (node.entry_index != scan::TreeNode::k_no_entry) {
    const scan::Entry& entry = result.entries[node.entry_index];
    if (scan::kind(entry) == scan::EntryKind::file) {
      out.append(" (lines=");
      append_number(out, entry.line_count);
      out.append(" chars=");
      append_number(out, entry.total_chars);
      out.push_back(')');
    }
  }
  out.push_back('\n');
}

}  // namespace

void append_tree(const scan::ScanResult& result, std::string& out) {
  out.append("TREE\n");
  out.append(result.root);
  out.append("\n.\n");
  // Depth first on an explicit stack: one frame per open level, and the prefix grows and
  // shrinks in place, so a very deep tree costs neither stack nor repeated prefixes.
  struct Level {
    const scan::TreeNode* node;
    std::size_t next_child;
    std::size_t prefix_len;
  };
  std::vector<Level> stack{{&result.tree, 0, 0}};
  std::string prefix;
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
    append_node_line(result, child, last, prefix, out);
    if (!child.children.empty()) {
      prefix.append(last ? k_blank : k_pipe);
      stack.push_back({&child, 0, prefix.size()});
    }
  }
}

std::string render_tree(const scan::ScanResult& result) {
  std::string out;
  append_tree(result, out);
  return out;
}

}  // namespace quorvel::report
