#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/native_string.hpp"
#include "util/error.hpp"
#include "util/heap_optional.hpp"

namespace quorvel::util {
class ThreadPool;
}

namespace quorvel::scan {

// One scanned object. A scan of a large tree holds millions of them, so what most
// entries lack (an error, the content) is kept out of line, and the native path of the
// rare one whose text does not spell it is kept by the list of entries, not here.
struct Entry {
  std::string rel_path;  // "/"-joined, "." for the root, valid UTF-8
  std::uint64_t size_bytes = 0;
  std::uint64_t line_count = 0;
  std::uint64_t max_line_len = 0;
  std::uint64_t total_chars = 0;
  util::HeapOptional<std::string> error;
  util::HeapOptional<std::string> content;
  bool is_dir = false;
  bool is_file = false;
  bool is_symlink = false;
  bool is_binary = false;
  bool truncated = false;
};

enum class EntryKind : std::uint8_t { dir, file, symlink, other };

// The one rule that names what an entry is; every consumer that writes a kind uses it.
EntryKind kind(const Entry& entry);
std::string_view kind_name(EntryKind kind);
inline std::string_view kind_name(const Entry& entry) {
  return kind_name(kind(entry));
}

// The object's full path as walked: the canonical root joined with its names, which are
// `native_rel_path` where its rel_path does not spell them, and rel_path otherwise.
platform::NativeString abs_path(const platform::NativeString& canonical_root, const Entry& entry,
                                const platform::NativeString* native_rel_path = nullptr);

// The path below the root as walked of an entry whose rel_path does not spell it (a name
// that is not valid Unicode, or holds a backslash).
struct NativeRelPath {
  const Entry* entry;
  platform::NativeString path;
};

// The entries of a result in their order, wherever each one lies: a scan's threads each
// keep the entries they make, and the result orders them by reference, so that none is
// moved or copied once made.
class EntryList {
 public:
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = const Entry*;
    using reference = const Entry&;

    Iterator() = default;
    explicit Iterator(const Entry* const* at) : at_(at) {}
    reference operator*() const { return **at_; }
    pointer operator->() const { return *at_; }
    reference operator[](difference_type n) const { return *at_[n]; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) { return Iterator(at_++); }
    Iterator& operator--() {
      --at_;
      return *this;
    }
    Iterator operator--(int) { return Iterator(at_--); }
    Iterator& operator+=(difference_type n) {
      at_ += n;
      return *this;
    }
    Iterator& operator-=(difference_type n) {
      at_ -= n;
      return *this;
    }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(Iterator a, Iterator b) { return a.at_ - b.at_; }
    friend auto operator<=>(Iterator a, Iterator b) = default;

   private:
    const Entry* const* at_ = nullptr;
  };

  EntryList() = default;
  // These entries, in this order.
  explicit EntryList(std::vector<Entry> entries);
  // The entries kept in `blocks`, in the order of the `size` pointers of `order`, each of
  // which points into them; `natives` holds the native paths of those that need one.
  EntryList(std::vector<std::vector<Entry>> blocks, std::unique_ptr<const Entry*[]> order,
            std::size_t size, std::vector<NativeRelPath> natives = {});
  EntryList(EntryList&& other) noexcept
      : blocks_(std::move(other.blocks_)),
        order_(std::move(other.order_)),
        size_(std::exchange(other.size_, 0)),
        natives_(std::move(other.natives_)) {}
  EntryList& operator=(EntryList&& other) noexcept {
    blocks_ = std::move(other.blocks_);
    order_ = std::move(other.order_);
    size_ = std::exchange(other.size_, 0);
    natives_ = std::move(other.natives_);
    return *this;
  }
  EntryList(const EntryList&) = delete;
  EntryList& operator=(const EntryList&) = delete;

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  const Entry& operator[](std::size_t i) const { return *order_[i]; }
  [[nodiscard]] const Entry& front() const { return *order_[0]; }
  [[nodiscard]] const Entry& back() const { return *order_[size_ - 1]; }
  [[nodiscard]] Iterator begin() const { return Iterator(order_.get()); }
  [[nodiscard]] Iterator end() const { return Iterator(order_.get() + size_); }

  // The native path below the root of an entry of this list whose rel_path does not
  // spell it; null for every other entry.
  [[nodiscard]] const platform::NativeString* native_rel_path(const Entry& entry) const;
  // Records that native path, for an entry of this list.
  void keep_native_rel_path(const Entry& entry, platform::NativeString path);

 private:
  std::vector<std::vector<Entry>> blocks_;  // moved as a whole, so no entry moves
  std::unique_ptr<const Entry*[]> order_;
  std::size_t size_ = 0;
  std::vector<NativeRelPath> natives_;  // by entry address
};

// A node of the tree index. Children are in ascending byte order of `name`.
//
// The texts are views: into the rel_path of the entry that introduced the node (which
// always holds the node's path as a prefix, or the whole of it), or into text the
// ScanResult owns for the rare node whose path is not spelled out by any entry. A node's
// name is the last piece of its path, so one pointer and two lengths hold both. Only
// ScanResult builds the index, over entries it never hands out for change, so the views
// live exactly as long as the result; a million-entry tree then costs no second copy of
// every path.
struct TreeNode {
  static constexpr std::uint32_t k_no_entry = std::numeric_limits<std::uint32_t>::max();

  std::vector<TreeNode> children;
  // Index into ScanResult::entries() of the first entry whose rel_path equals this node's,
  // found once while the index is built so that reports need no lookups.
  std::uint32_t entry_index = k_no_entry;
  bool is_dir = false;

  TreeNode() = default;
  // `node_name` must be the end of `node_rel_path`.
  TreeNode(std::string_view node_name, std::string_view node_rel_path, bool node_is_dir)
      : is_dir(node_is_dir),
        path_(node_rel_path.data()),
        path_size_(static_cast<std::uint32_t>(node_rel_path.size())),
        name_size_(static_cast<std::uint32_t>(node_name.size())) {}
  TreeNode(TreeNode&&) noexcept = default;
  TreeNode& operator=(TreeNode&&) noexcept = default;
  TreeNode(const TreeNode&) = delete;
  TreeNode& operator=(const TreeNode&) = delete;
  // Tears the subtree down with a loop: a chain thousands of levels deep must not
  // recurse once per level on the machine stack.
  ~TreeNode();

  // The last component of the node's path; "." for the root.
  [[nodiscard]] std::string_view name() const {
    return {path_ + path_size_ - name_size_, name_size_};
  }
  // The node's path relative to the root, equal to the rel_path of its entry; "." for
  // the root.
  [[nodiscard]] std::string_view rel_path() const { return {path_, path_size_}; }

 private:
  const char* path_ = "";
  std::uint32_t path_size_ = 0;
  std::uint32_t name_size_ = 0;
};

// The parts of a result that only some consumers read. A scan keeps only those it is
// asked for, so that memory and time follow what the run's consumer needs.
struct ScanParts {
  bool abs_paths = true;   // every entry's absolute path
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
  // the pool's threads (the calling thread alone without one). Entries out of that order
  // are refused: the index and every report rely on it.
  static util::Result<ScanResult> from_sorted(std::string root,
                                              platform::NativeString canonical_root,
                                              EntryList sorted_entries, ScanParts parts,
                                              util::ThreadPool* pool = nullptr);
  static util::Result<ScanResult> from_sorted(std::string root,
                                              platform::NativeString canonical_root,
                                              std::vector<Entry> sorted_entries, ScanParts parts,
                                              util::ThreadPool* pool = nullptr);

  ScanResult(ScanResult&&) noexcept = default;
  ScanResult& operator=(ScanResult&&) noexcept = default;
  ScanResult(const ScanResult&) = delete;
  ScanResult& operator=(const ScanResult&) = delete;

  // The root path as typed, as text.
  [[nodiscard]] const std::string& root() const { return root_; }
  [[nodiscard]] const platform::NativeString& canonical_root() const { return canonical_root_; }
  // Sorted by rel_path bytes; equal paths in walk order.
  [[nodiscard]] const EntryList& entries() const { return entries_; }
  // The root alone when the result was made without its index.
  [[nodiscard]] const TreeNode& tree() const { return tree_; }
  [[nodiscard]] const ScanParts& parts() const { return parts_; }
  // An entry's full path as walked; only a result with abs_paths has it for every entry.
  [[nodiscard]] platform::NativeString abs_path(const Entry& entry) const {
    return scan::abs_path(canonical_root_, entry, entries_.native_rel_path(entry));
  }
  // Success when the result carries every part in `needed`; otherwise an error naming a
  // missing one. Consumers call it first, so a result scanned for another one is refused
  // instead of giving empty fields.
  [[nodiscard]] util::Status require(const ScanParts& needed) const;

 private:
  std::string root_;
  platform::NativeString canonical_root_;
  EntryList entries_;
  TreeNode tree_{".", ".", true};
  // Node paths that no entry spells out, held by pointer: moving a deque itself may
  // allocate, and a result moves without failing.
  std::unique_ptr<std::deque<std::string>> tree_text_ = std::make_unique<std::deque<std::string>>();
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
