#pragma once

// The one place that speaks to the operating system about files. Everything above this
// layer sees handles, native names and Result values. Links are never followed except
// where a function says so.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/handle.hpp"
#include "platform/native_string.hpp"
#include "util/error.hpp"

namespace quorvel::platform {

// Which object a path or handle leads to, as an opaque value: device and inode on POSIX,
// volume serial number and file id on Windows. Two objects that exist at the same time
// have equal identities only if they are the same object.
class FileIdentity {
 public:
  FileIdentity() = default;
  // For backends: the volume, then the file's number within it (up to 128 bits).
  FileIdentity(std::uint64_t volume, std::uint64_t file_high, std::uint64_t file_low)
      : volume_(volume), file_high_(file_high), file_low_(file_low) {}

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;

 private:
  std::uint64_t volume_ = 0;
  std::uint64_t file_high_ = 0;
  std::uint64_t file_low_ = 0;
};

// `symlink` is any link the walk must not follow: a symbolic link, or on Windows a
// reparse point whose tag is a name surrogate (directory junctions included).
enum class FileType : std::uint8_t { unknown, directory, regular, symlink, other };

struct Metadata {
  FileType type = FileType::unknown;
  // The length the object's own metadata reports (0 for directories on Windows).
  std::uint64_t size = 0;
  FileIdentity identity;
};

// The absolute path with every link, "." and ".." resolved; the path must exist. On
// Windows the result keeps the verbatim "\\?\" prefix.
util::Result<NativeString> canonicalize(const NativeString& path);

// Metadata of the object itself: of a path, of `name` in the directory `dir`, or of what
// an open handle refers to.
util::Result<Metadata> metadata(const NativeString& path);
util::Result<Metadata> metadata_at(const Handle& dir, NativeStringView name);
util::Result<Metadata> metadata_of(const Handle& handle);

// The identity of what an open handle refers to.
util::Result<FileIdentity> identity_of(const Handle& handle);

// Opens a directory for listing and for opening its members; a link is refused.
util::Result<Handle> open_directory(const NativeString& path);
util::Result<Handle> open_directory_at(const Handle& dir, NativeStringView name);

// Opens a file for reading without following a final link and without blocking, so an
// object swapped for a link or a FIFO since it was listed can neither redirect nor stall
// the read. The caller checks (metadata_of) that what it got is a regular file.
util::Result<Handle> open_file_at(const Handle& dir, NativeStringView name);
util::Result<Handle> open_file(const NativeString& path);

// One read of at most `size` bytes into `data`; 0 at the end of the file.
util::Result<std::size_t> read_some(const Handle& file, char* data, std::size_t size);
// One read of at most `size` bytes from `offset` on; 0 at or past the end of the file. Where
// the next read_some() then starts is not defined.
util::Result<std::size_t> read_at(const Handle& file, std::uint64_t offset, char* data,
                                  std::size_t size);

// Opens again a directory whose handle the walk gave up. `descendant` is the open handle
// of a directory `levels` levels below it (or null), `path` its path as walked and
// `identity` the identity recorded before its handle was closed. Tries the descendant's
// way up (".." on POSIX, the system's own record of a directory by identity on Windows),
// then the path, and accepts only a directory of that identity: another one is
// "directory changed during the walk". On failure the error's message is the first
// attempt's finding (a changed directory before any other), and the other attempt's
// stays as its cause.
util::Result<Handle> reopen_ancestor(const Handle* descendant, std::size_t levels,
                                     const NativeString& path, const FileIdentity& identity);

// Opens again the directory `name` in the open directory `parent`, accepting only one of
// the recorded identity, as reopen_ancestor does.
util::Result<Handle> reopen_member(const Handle& parent, NativeStringView name,
                                   const FileIdentity& identity);

// Whether both paths name one existing object (links followed, as opening would).
bool same_file(const NativeString& a, const NativeString& b);

// Creates or empties the file at `path` and writes `text` into it as it is (binary, line
// feeds unchanged), then closes it; a failed close is reported.
util::Status write_file(const NativeString& path, std::string_view text);

}  // namespace quorvel::platform
