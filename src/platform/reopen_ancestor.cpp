#include <optional>
#include <string>
#include <string_view>

#include "platform/ancestor_of.hpp"
#include "platform/fs.hpp"

namespace quorvel::platform {
namespace {

constexpr std::string_view k_changed = "directory changed during the walk";

// One way of reopening a parent: the handle when it is the recorded directory, or why not.
struct Attempt {
  std::optional<Handle> handle;
  std::optional<util::Error> error;
  bool changed = false;
};

Attempt check_identity(util::Result<Handle> opened, const FileIdentity& expected) {
  if (!opened) return Attempt{std::nullopt, std::move(opened).error(), false};
  auto identity = identity_of(*opened);
  if (!identity) return Attempt{std::nullopt, std::move(identity).error(), false};
  if (!(*identity == expected))
    return Attempt{std::nullopt, util::Error(std::string(k_changed)), true};
  return Attempt{std::move(*opened), std::nullopt, false};
}

}  // namespace

util::Result<Handle> reopen_ancestor(const Handle* descendant, std::size_t levels,
                                     const NativeString& path, const FileIdentity& identity) {
  // The descendant's own record reaches the ancestor however long its path has grown, so
  // it comes first; the path serves when there is no descendant at hand or its record no
  // longer leads to the ancestor.
  std::optional<Attempt> up;
  if (descendant != nullptr) {
    up = check_identity(backend::open_ancestor_of(*descendant, levels), identity);
    if (up->handle) return std::move(*up->handle);
  }
  Attempt by_path = check_identity(open_directory(path), identity);
  if (by_path.handle) return std::move(*by_path.handle);
  if (!up) return std::move(*by_path.error);
  // Both failed. A directory found changed is the finding that matters; otherwise the
  // descendant's attempt's cause does, as the path may only have failed for its length.
  Attempt& first = by_path.changed && !up->changed ? by_path : *up;
  Attempt& second = &first == &by_path ? *up : by_path;
  return std::move(*second.error).wrap(first.error->message());
}

util::Result<Handle> reopen_member(const Handle& parent, NativeStringView name,
                                   const FileIdentity& identity) {
  Attempt member = check_identity(open_directory_at(parent, name), identity);
  if (member.handle) return std::move(*member.handle);
  return std::move(*member.error);
}

}  // namespace quorvel::platform
