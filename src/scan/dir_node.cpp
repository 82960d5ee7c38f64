/*
 * Works out where an entry stands in the walk, and what its path is, by climbing parent links.
 * Each climb runs from the entry upwards, so its result is turned round to read from the root
 * down. The root adds neither a position nor a name; path_of() puts the root's path in front
 * instead.
 */
#include "scan/dir_node.hpp"

#include <algorithm>
#include <vector>

#include "platform/path.hpp"

namespace quorvel::scan {
namespace {

// The listing positions that lead to a place, from the root down.
std::vector<std::uint32_t> positions_to(const Place& place) {
  std::vector<std::uint32_t> positions;
  if (place.dir == nullptr) return positions;
  positions.push_back(place.position);
  for (const DirNode* node = place.dir; node->parent != nullptr; node = node->parent)
    positions.push_back(node->position);
  // The third member of the root's second entry is collected as 3, 2 and becomes 2, 3.
  std::reverse(positions.begin(), positions.end());
  return positions;
}

}  // namespace

bool walked_before(const Place& a, const Place& b) {
  if (a.dir == b.dir) return a.position < b.position && a.dir != nullptr;
  // Only equal paths ever need this, so the sequences are built rather than kept.
  const std::vector<std::uint32_t> x = positions_to(a);
  const std::vector<std::uint32_t> y = positions_to(b);
  // A sequence that is a prefix of another sorts first, which puts a directory before its members:
  // 2, then 2 3, then 3. The root's empty sequence precedes them all.
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

platform::NativeString native_rel_of(const DirNode& node) {
  std::vector<const DirNode*> way;
  for (const DirNode* at = &node; at->parent != nullptr; at = at->parent) way.push_back(at);
  platform::NativeString path;
  for (auto it = way.rbegin(); it != way.rend(); ++it) {
    if (!path.empty()) path.push_back(platform::k_separator);
    path.append((*it)->name);
  }
  return path;
}

platform::NativeString path_of(const platform::NativeString& root, const DirNode& node) {
  platform::NativeString path = root;
  if (node.parent != nullptr) platform::append_name(path, native_rel_of(node));
  return path;
}

}  // namespace quorvel::scan
