#pragma once

#include <cstdint>

#include "platform/fs.hpp"
#include "platform/handle.hpp"
#include "platform/native_string.hpp"
#include "scan/content.hpp"
#include "scan/model.hpp"
#include "scan/walk_system.hpp"

namespace quorvel::scan {

// What examining one object yields for its entry: the metadata length and, for a regular
// file, the content analysis; or that the metadata was unavailable.
struct FileOutcome {
  bool metadata_unavailable = false;
  std::uint64_t size_bytes = 0;
  FileAnalysis analysis;
};

// Opens the regular file `name` in the directory `dir` (or `path` itself, for a root with
// no directory) and reads its metadata from the open handle, so what is measured is what
// was opened; then reads and measures it. Safe on any thread with a reader of its own.
FileOutcome examine_file(WalkSystem& system, const platform::Handle* dir,
                         platform::NativeStringView name, const platform::NativeString& path,
                         ContentReader& reader);

// Metadata of an object that is not a regular file; nothing is opened or read.
FileOutcome examine_other(WalkSystem& system, const platform::Handle* dir,
                          platform::NativeStringView name, const platform::NativeString& path);

// Fills the entry's metadata and content fields.
void apply_outcome(Entry& entry, FileOutcome&& outcome);

}  // namespace quorvel::scan
