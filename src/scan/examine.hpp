#pragma once

#include <cstdint>

#include "platform/fs.hpp"
#include "platform/handle.hpp"
#include "platform/native_string.hpp"
#include "scan/content.hpp"
#include "scan/model.hpp"

namespace quorvel::scan {

// What examining one regular file yields for its entry: the metadata length and the
// content analysis, or that the metadata was unavailable.
struct FileOutcome {
  bool metadata_unavailable = false;
  std::uint64_t size_bytes = 0;
  FileAnalysis analysis;
};

// Opens the regular file `name` in the directory `dir` (or `path` itself, for a root with
// no directory) and reads its metadata from the open handle, so what is measured is what
// was opened; then reads and measures it. Safe on any thread with a reader of its own.
FileOutcome examine_file(const platform::Handle* dir, platform::NativeStringView name,
                         platform::NativeStringView path, ContentReader& reader);

// Metadata of an object that is not a regular file; nothing is opened or read.
FileOutcome examine_other(const platform::Handle* dir, platform::NativeStringView name,
                          platform::NativeStringView path);

// Fills the entry's metadata and content fields.
void apply_outcome(Entry& entry, FileOutcome&& outcome);

}  // namespace quorvel::scan
