/*
 * Passes a scan's file-system calls straight on, arguments and results unchanged, so an error
 * reaches the caller just as the platform layer reported it. The methods hold no state of their
 * own, so threads calling at once share nothing here beyond what they pass in. An override can
 * call the base version by its qualified name to add to the real operation instead of replacing
 * it.
 */
#include "scan/walk_system.hpp"

namespace quorvel::scan {

using platform::Handle;
using platform::NativeString;
using platform::NativeStringView;

util::Result<platform::Metadata> WalkSystem::metadata(const NativeString& path) {
  return platform::metadata(path);
}

util::Result<platform::Metadata> WalkSystem::metadata_at(const Handle& dir, NativeStringView name) {
  return platform::metadata_at(dir, name);
}

util::Result<platform::Metadata> WalkSystem::metadata_of(const Handle& handle) {
  return platform::metadata_of(handle);
}

util::Result<platform::FileIdentity> WalkSystem::identity_of(const Handle& dir) {
  return platform::identity_of(dir);
}

util::Result<Handle> WalkSystem::open_directory(const NativeString& path) {
  return platform::open_directory(path);
}

util::Result<Handle> WalkSystem::open_directory_at(const Handle& dir, NativeStringView name) {
  return platform::open_directory_at(dir, name);
}

// The call goes to the listing object, because the place reached in the directory belongs to the
// listing and not to this class.
util::Result<bool> WalkSystem::next_member(platform::DirectoryListing& listing,
                                           platform::DirectoryListing::Member& member) {
  return listing.next(member);
}

// Path and identity go together: after a rename the path may lead to a different directory, and
// the identity is what tells the two apart.
util::Result<Handle> WalkSystem::reopen_ancestor(const Handle* descendant, std::size_t levels,
                                                 const NativeString& ancestor_path,
                                                 const platform::FileIdentity& identity) {
  return platform::reopen_ancestor(descendant, levels, ancestor_path, identity);
}

util::Result<Handle> WalkSystem::reopen_member(const Handle& parent, NativeStringView name,
                                               const platform::FileIdentity& identity) {
  return platform::reopen_member(parent, name, identity);
}

util::Result<Handle> WalkSystem::open_file(const NativeString& path) {
  return platform::open_file(path);
}

util::Result<Handle> WalkSystem::open_file_at(const Handle& dir, NativeStringView name) {
  return platform::open_file_at(dir, name);
}

util::Result<std::size_t> WalkSystem::read_some(const Handle& file, char* data, std::size_t size) {
  return platform::read_some(file, data, size);
}

util::Result<std::size_t> WalkSystem::read_at(const Handle& file, std::uint64_t offset, char* data,
                                              std::size_t size) {
  return platform::read_at(file, offset, data, size);
}

// Built on the first call, which the language makes safe from several threads, and kept until the
// program ends, so settings may hold its address as their default.
WalkSystem& WalkSystem::real() {
  static WalkSystem forwarding;
  return forwarding;
}

}  // namespace quorvel::scan
