#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native_string.hpp"

namespace quorvel::scan {

// One scanned object.
struct Entry {
  std::string rel_path;             // "/"-joined, "." for the root, valid UTF-8
  platform::NativeString abs_path;  // as walked; converted to text only by a consumer
  bool is_dir = false;
  bool is_file = false;
  bool is_symlink = false;
  std::uint64_t size_bytes = 0;
  std::uint64_t line_count = 0;
  std::uint64_t max_line_len = 0;
  std::uint64_t total_chars = 0;
  bool is_binary = false;
  bool truncated = false;
  std::optional<std::string> error;
  std::optional<std::string> content;
};

enum class EntryKind : std::uint8_t { dir, file, symlink, other };

// The one rule that names what an entry is; every consumer that writes a kind uses it.
EntryKind kind(const Entry& entry);
std::string_view kind_name(EntryKind kind);
inline std::string_view kind_name(const Entry& entry) {
  return kind_name(kind(entry));
}

// A node of the tree index. Children are in ascending byte order of `name`.
//
// The texts are views: into the rel_path of the entry that introduced the node (which
// always holds the node's path as a prefix, or the whole of it), or into
// ScanResult::tree_text for the rare node whose path is not spelled out by any entry.
// Entries are never changed after the index is built, and ScanResult cannot be copied,
// so the views live exactly as long as the result; a million-entry tree then costs no
// second copy of every path.
struct TreeNode {
  static constexpr std::size_t k_no_entry = std::numeric_limits<std::size_t>::max();

  std::string_view name;
  std::string_view rel_path;
  bool is_dir = false;
  std::vector<TreeNode> children;
  // Index into ScanResult::entries of the first entry whose rel_path equals this node's,
  // found once while the index is built so that reports need no lookups.
  std::size_t entry_index = k_no_entry;

  TreeNode() = default;
  TreeNode(std::string_view node_name, std::string_view node_rel_path, bool node_is_dir)
      : name(node_name), rel_path(node_rel_path), is_dir(node_is_dir) {}
  TreeNode(TreeNode&&) noexcept = default;
  TreeNode& operator=(TreeNode&&) noexcept = default;
  TreeNode(const TreeNode&) = delete;
  TreeNode& operator=(const TreeNode&) = delete;
  // Tears the subtree down with a loop: a chain thousands of levels deep must not
  // recurse once per level on the machine stack.
  ~TreeNode();
};

struct ScanResult {
  std::string root;  // the root path as typed, as text
  platform::NativeString canonical_root;
  std::vector<Entry> entries;  // sorted by rel_path bytes, stable
  TreeNode tree{".", ".", true};
  std::deque<std::string> tree_text;  // node paths that no entry spells out

  ScanResult() = default;
  ScanResult(ScanResult&&) noexcept = default;
  ScanResult& operator=(ScanResult&&) noexcept = default;
  ScanResult(const ScanResult&) = delete;  // the tree holds views into the entries
  ScanResult& operator=(const ScanResult&) = delete;
};

// What a regular file's content analysis yields; copied into its Entry unchanged.
struct FileAnalysis {
  std::uint64_t line_count = 0;
  std::uint64_t max_line_len = 0;
  std::uint64_t total_chars = 0;
  bool is_binary = false;
  bool truncated = false;
  std::optional<std::string> error;
  std::optional<std::string> content;
};

}  // namespace quorvel::scan
