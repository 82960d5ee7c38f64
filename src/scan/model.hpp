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
#include "util/error.hpp"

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
// always holds the node's path as a prefix, or the whole of it), or into text the
// ScanResult owns for the rare node whose path is not spelled out by any entry. Only
// ScanResult builds the index, over entries it never hands out for change, so the views
// live exactly as long as the result; a million-entry tree then costs no second copy of
// every path.
struct TreeNode {
  static constexpr std::size_t k_no_entry = std::numeric_limits<std::size_t>::max();

  std::string_view name;
  std::string_view rel_path;
  bool is_dir = false;
  std::vector<TreeNode> children;
  // Index into ScanResult::entries() of the first entry whose rel_path equals this node's,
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

// The parts of a result that only some consumers read. A scan keeps only those it is
// asked for, so that memory and time follow what the run's consumer needs.
struct ScanParts {
  bool abs_paths = true;   // every entry's abs_path
  bool content = true;     // each text file's decoded content
  bool tree_index = true;  // the tree
};

// The whole result of one scan, fixed once made: the tree views the entries' paths, so
// nothing can change the entries after they are indexed, and the result is not copied.
class ScanResult {
 public:
  // No entries and a tree of the root alone.
  ScanResult() = default;

  // Takes entries sorted by rel_path bytes and indexes them when `parts.tree_index`, on
  // up to `threads` threads. Entries out of that order are refused: the index and every
  // report rely on it.
  static util::Result<ScanResult> from_sorted(std::string root,
                                              platform::NativeString canonical_root,
                                              std::vector<Entry> sorted_entries, ScanParts parts,
                                              std::size_t threads = 1);

  ScanResult(ScanResult&&) noexcept = default;
  ScanResult& operator=(ScanResult&&) noexcept = default;
  ScanResult(const ScanResult&) = delete;
  ScanResult& operator=(const ScanResult&) = delete;

  // The root path as typed, as text.
  [[nodiscard]] const std::string& root() const { return root_; }
  [[nodiscard]] const platform::NativeString& canonical_root() const { return canonical_root_; }
  // Sorted by rel_path bytes; equal paths in walk order.
  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
  // The root alone when the result was made without its index.
  [[nodiscard]] const TreeNode& tree() const { return tree_; }
  [[nodiscard]] const ScanParts& parts() const { return parts_; }
  // Success when the result carries every part in `needed`; otherwise an error naming a
  // missing one. Consumers call it first, so a result scanned for another one is refused
  // instead of giving empty fields.
  [[nodiscard]] util::Status require(const ScanParts& needed) const;

 private:
  std::string root_;
  platform::NativeString canonical_root_;
  std::vector<Entry> entries_;
  TreeNode tree_{".", ".", true};
  std::deque<std::string> tree_text_;  // node paths that no entry spells out
  ScanParts parts_;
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
