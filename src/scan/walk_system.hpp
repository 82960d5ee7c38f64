#pragma once

#include "platform/fs.hpp"
#include "platform/handle.hpp"
#include "platform/native_string.hpp"
#include "util/error.hpp"

namespace quorvel::scan {

// The file-system operations the walk performs, in one place a test can replace to make
// a chosen one fail. The default forwards each to the platform layer.
class WalkSystem {
 public:
  WalkSystem() = default;
  WalkSystem(const WalkSystem&) = delete;
  WalkSystem& operator=(const WalkSystem&) = delete;
  virtual ~WalkSystem() = default;

  virtual util::Result<platform::Metadata> metadata(const platform::NativeString& path);
  virtual util::Result<platform::Metadata> metadata_at(const platform::Handle& dir,
                                                       platform::NativeStringView name);
  virtual util::Result<platform::Handle> open_directory(const platform::NativeString& path);
  virtual util::Result<platform::Handle> open_directory_at(const platform::Handle& dir,
                                                           platform::NativeStringView name);
  virtual util::Result<platform::FileIdentity> identity_of(const platform::Handle& dir);
  virtual util::Result<platform::Handle> reopen_parent(
      const platform::Handle* child, const platform::NativeString& parent_path,
      const platform::FileIdentity& parent_identity);

  // The forwarding instance the walk uses unless it is given another.
  static WalkSystem& real();
};

}  // namespace quorvel::scan
