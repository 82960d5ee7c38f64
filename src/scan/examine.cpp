/*
 * Measures one object into a FileOutcome and then moves that outcome into its Entry. Examining
 * touches no Entry, so it can run apart from the code that owns the entries. A null directory
 * handle switches every lookup from the name within the directory to the full path.
 */
#include "scan/examine.hpp"

#include <string>
#include <utility>

namespace quorvel::scan {
namespace {

constexpr std::string_view k_metadata_unavailable = "metadata unavailable";

util::Result<platform::Metadata> metadata_by_name(WalkSystem& system, const platform::Handle* dir,
                                                  platform::NativeStringView name,
                                                  const platform::NativeString& path) {
  return dir != nullptr ? system.metadata_at(*dir, name) : system.metadata(path);
}

FileOutcome from_metadata(const util::Result<platform::Metadata>& meta) {
  FileOutcome outcome;
  if (!meta) {
    outcome.metadata_unavailable = true;
  } else {
    outcome.size_bytes = meta->size;
  }
  return outcome;
}

}  // namespace

FileOutcome examine_file(WalkSystem& system, const platform::Handle* dir,
                         platform::NativeStringView name, const platform::NativeString& path,
                         ContentReader& reader) {
  auto file = dir != nullptr ? system.open_file_at(*dir, name) : system.open_file(path);
  // A file that cannot be opened may still have metadata under its name, so its entry can keep a
  // size beside the read failure.
  auto meta = file ? system.metadata_of(*file) : metadata_by_name(system, dir, name, path);
  FileOutcome outcome = from_metadata(meta);
  // The reader needs the metadata, and `file.error()` exists only where the open failed; without
  // metadata the analysis stays at its defaults.
  if (!outcome.metadata_unavailable)
    outcome.analysis = file ? reader.analyse(*file, *meta) : read_failure(file.error());
  return outcome;
}

FileOutcome examine_other(WalkSystem& system, const platform::Handle* dir,
                          platform::NativeStringView name, const platform::NativeString& path) {
  return from_metadata(metadata_by_name(system, dir, name, path));
}

void apply_outcome(Entry& entry, FileOutcome&& outcome) {
  if (outcome.metadata_unavailable) {
    entry.size_bytes = 0;
    entry.error = std::string(k_metadata_unavailable);
    // Line counts, flags and content keep whatever the entry held before.
    return;
  }
  entry.size_bytes = outcome.size_bytes;
  // For an object that was not a regular file this is a default analysis, so these fields are
  // overwritten with its defaults.
  FileAnalysis& analysis = outcome.analysis;
  entry.line_count = analysis.line_count;
  entry.max_line_len = analysis.max_line_len;
  entry.total_chars = analysis.total_chars;
  entry.is_binary = analysis.is_binary;
  entry.truncated = analysis.truncated;
  entry.error = std::move(analysis.error);
  entry.content = std::move(analysis.content);
}

}  // namespace quorvel::scan
