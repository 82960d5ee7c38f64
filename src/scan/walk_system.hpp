#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fs.hpp"
#include "platform/handle.hpp"
#include "platform/listing.hpp"
#include "platform/native_string.hpp"
#include "util/error.hpp"

namespace quorvel::scan {

// Every file-system operation a scan performs, the walk's and the file work's alike, in
// one place a test can replace to make a chosen call fail, on whichever thread makes it.
// The default forwards each to the platform layer. Calls come from many threads at once.
class WalkSystem {
 public:
  WalkSystem() = default;
  WalkSystem(const WalkSystem&) = delete;
  WalkSystem& operator=(const WalkSystem&) = delete;
  virtual ~WalkSystem() = default;

  virtual util::Result<platform::Metadata> metadata(const platform::NativeString& path);
  virtual util::Result<platform::Metadata> metadata_at(const platform::Handle& dir,
                                                       platform::NativeStringView name);
  virtual util::Result<platform::Metadata> metadata_of(const platform::Handle& handle);
  virtual util::Result<platform::FileIdentity> identity_of(const platform::Handle& dir);

  virtual util::Result<platform::Handle> open_directory(const platform::NativeString& path);
  virtual util::Result<platform::Handle> open_directory_at(const platform::Handle& dir,
                                                           platform::NativeStringView name);
  virtual util::Result<bool> next_member(platform::DirectoryListing& listing,
                                         platform::DirectoryListing::Member& member);
  // See platform::reopen_ancestor and platform::reopen_member.
  virtual util::Result<platform::Handle> reopen_ancestor(
      const platform::Handle* descendant, std::size_t levels,
      const platform::NativeString& ancestor_path, const platform::FileIdentity& identity);
  virtual util::Result<platform::Handle> reopen_member(const platform::Handle& parent,
                                                       platform::NativeStringView name,
                                                       const platform::FileIdentity& identity);

  virtual util::Result<platform::Handle> open_file(const platform::NativeString& path);
  virtual util::Result<platform::Handle> open_file_at(const platform::Handle& dir,
                                                      platform::NativeStringView name);
  virtual util::Result<std::size_t> read_some(const platform::Handle& file, char* data,
                                              std::size_t size);
  virtual util::Result<std::size_t> read_at(const platform::Handle& file, std::uint64_t offset,
                                            char* data, std::size_t size);

  // The forwarding instance a scan uses unless it is given another.
  static WalkSystem& real();
};

}  // namespace quorvel::scan
