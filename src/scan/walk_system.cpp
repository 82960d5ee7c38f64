/*
 * Each base method hands its arguments unchanged to the platform function of the same name and
 * returns that result, errors included, so an override can call the base for the real outcome and
 * change only chosen cases.
 */
#include "scan/walk_system.hpp"

namespace quorvel::scan {

util::Result<platform::Metadata> WalkSystem::metadata(const platform::NativeString& path) {
  return platform::metadata(path);
}

util::Result<platform::Metadata> WalkSystem::metadata_at(const platform::Handle& dir,
                                                         platform::NativeStringView name) {
  return platform::metadata_at(dir, name);
}

util::Result<platform::Handle> WalkSystem::open_directory(const platform::NativeString& path) {
  return platform::open_directory(path);
}

util::Result<platform::Handle> WalkSystem::open_directory_at(const platform::Handle& dir,
                                                             platform::NativeStringView name) {
  return platform::open_directory_at(dir, name);
}

util::Result<platform::FileIdentity> WalkSystem::identity_of(const platform::Handle& dir) {
  return platform::identity_of(dir);
}

util::Result<platform::Handle> WalkSystem::reopen_parent(
    const platform::Handle* child, const platform::NativeString& parent_path,
    const platform::FileIdentity& parent_identity) {
  // `child` may be null: the walk passes null when the directory it leaves has no handle, as after
  // its own reopening failed.
  return platform::reopen_parent(child, parent_path, parent_identity);
}

WalkSystem& WalkSystem::real() {
  // Built on the first call and kept until program exit, so walkers can hold a reference; it has
  // no data members, so sharing it mixes no state.
  static WalkSystem forwarding;
  return forwarding;
}

}  // namespace quorvel::scan
