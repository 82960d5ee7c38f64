/*
 * Turns entries already sorted by path into a finished scan result, and answers questions about
 * single entries. The entries stay in the blocks they arrived in, and a separate array of pointers
 * gives their order, so tree nodes and native paths can refer to entries by address. Building a
 * result checks the order, indexes the tree if asked, and only then moves the list in. Consumers
 * afterwards check for the parts they need and join absolute paths on demand.
 */
#include "scan/model.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/path.hpp"
#include "scan/tree_index.hpp"

namespace quorvel::scan {

// The flags are tested in this order, so an entry with both is_dir and is_symlink set is a dir;
// one with no flag set is other.
EntryKind kind(const Entry& entry) {
  if (entry.is_dir) return EntryKind::dir;
  if (entry.is_file) return EntryKind::file;
  if (entry.is_symlink) return EntryKind::symlink;
  return EntryKind::other;
}

std::string_view kind_name(EntryKind kind) {
  switch (kind) {
    case EntryKind::dir:
      return "dir";
    case EntryKind::file:
      return "file";
    case EntryKind::symlink:
      return "symlink";
    case EntryKind::other:
      break;
  }
  // Also reached by a value outside the enumerators, so the result is never empty.
  return "other";
}

platform::NativeString abs_path(const platform::NativeString& canonical_root, const Entry& entry,
                                const platform::NativeString* native_rel_path) {
  // The root's "." is not a name below the root, so it must not be appended.
  if (entry.rel_path == ".") return canonical_root;
  platform::NativeString path = canonical_root;
  if (native_rel_path != nullptr) {
    platform::append_name(path, *native_rel_path);
  } else {
    platform::NativeString below = platform::from_text(entry.rel_path);
    // rel_path is always "/"-joined; where the separator is a backslash, "src/a.txt" becomes
    // "src\a.txt".
    std::replace(below.begin(), below.end(), platform::NativeChar('/'), platform::k_separator);
    platform::append_name(path, below);
  }
  return path;
}

EntryList::EntryList(std::vector<Entry> entries)
    : order_(new const Entry*[entries.size()]), size_(entries.size()) {
  // The addresses are taken before the vector is moved into blocks_; the move hands over its
  // buffer, so they stay valid.
  for (std::size_t i = 0; i < size_; ++i) order_[i] = &entries[i];
  blocks_.push_back(std::move(entries));
}

EntryList::EntryList(std::vector<std::vector<Entry>> blocks, std::unique_ptr<const Entry*[]> order,
                     std::size_t size, std::vector<NativeRelPath> natives)
    : blocks_(std::move(blocks)),
      order_(std::move(order)),
      size_(size),
      natives_(std::move(natives)) {
  // Both lookups below are binary searches by entry address, so the paths may arrive in any order.
  std::sort(natives_.begin(), natives_.end(),
            [](const NativeRelPath& a, const NativeRelPath& b) { return a.entry < b.entry; });
}

// The pointer returned leads into natives_, so a later keep_native_rel_path may invalidate it.
const platform::NativeString* EntryList::native_rel_path(const Entry& entry) const {
  const auto at =
      std::lower_bound(natives_.begin(), natives_.end(), &entry,
                       [](const NativeRelPath& n, const Entry* e) { return n.entry < e; });
  return at != natives_.end() && at->entry == &entry ? &at->path : nullptr;
}

// Inserting at the lower bound keeps natives_ sorted. A second path for the same entry lands
// before the first, so lookups find the newer one.
void EntryList::keep_native_rel_path(const Entry& entry, platform::NativeString path) {
  const auto at =
      std::lower_bound(natives_.begin(), natives_.end(), &entry,
                       [](const NativeRelPath& n, const Entry* e) { return n.entry < e; });
  natives_.insert(at, NativeRelPath{&entry, std::move(path)});
}

TreeNode::~TreeNode() {
  if (children.empty()) return;
  try {
    std::vector<TreeNode> pending = std::move(children);
    while (!pending.empty()) {
      TreeNode node = std::move(pending.back());
      pending.pop_back();
      // Grandchildren move to the list before their parent dies. For a chain a, b, c, popping a
      // queues b, and a is then destroyed childless.
      for (TreeNode& child : node.children) pending.push_back(std::move(child));
      node.children.clear();  // each moved-from child is now childless, so this is flat
    }
  } catch (const std::bad_alloc&) {
    // No memory for the loop's list: what is left goes level by level on the stack, each
    // level trying the loop again, which is as deep as the tree only while memory lasts
    // out, on a run that is ending in its out-of-memory report.
  }
}

util::Result<ScanResult> ScanResult::from_sorted(std::string root,
                                                 platform::NativeString canonical_root,
                                                 EntryList sorted_entries, ScanParts parts,
                                                 util::ThreadPool* pool) {
  ScanResult result;
  // Both branches refuse entries that are out of order, so skipping the index does not skip the
  // check.
  if (parts.tree_index) {
    // The index checks the order as it goes, where each path is at hand anyway.
    auto tree = build_tree_index(sorted_entries, *result.tree_text_, pool);
    if (!tree) return std::move(tree).error();
    result.tree_ = std::move(*tree);
  } else if (auto sorted = check_path_order(sorted_entries, pool); !sorted) {
    return std::move(sorted).error();
  }
  result.root_ = std::move(root);
  result.canonical_root_ = std::move(canonical_root);
  // Moving the list keeps every entry where it is, so the tree's views stay valid.
  result.entries_ = std::move(sorted_entries);
  result.parts_ = parts;
  return result;
}

util::Result<ScanResult> ScanResult::from_sorted(std::string root,
                                                 platform::NativeString canonical_root,
                                                 std::vector<Entry> sorted_entries, ScanParts parts,
                                                 util::ThreadPool* pool) {
  return from_sorted(std::move(root), std::move(canonical_root),
                     EntryList(std::move(sorted_entries)), parts, pool);
}

// Parts are checked in a fixed order and the first one missing is named: if content and the tree
// index are both needed and absent, the error speaks of content. Parts held but not needed do not
// matter.
util::Status ScanResult::require(const ScanParts& needed) const {
  if (needed.abs_paths && !parts_.abs_paths)
    return util::Error("the scan result holds no absolute paths");
  if (needed.content && !parts_.content)
    return util::Error("the scan result holds no file content");
  if (needed.tree_index && !parts_.tree_index)
    return util::Error("the scan result holds no tree index");
  return {};
}

}  // namespace quorvel::scan
