#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/native_string.hpp"
#include "scan/model.hpp"
#include "scan/scan_progress.hpp"
#include "util/error.hpp"

namespace quorvel::scan {

// The byte cap per file when none is given.
inline constexpr std::uint64_t k_default_max_bytes = 2000000;

struct ScanOptions {
  bool include_hidden = false;
  std::optional<std::uint64_t> depth;             // none: unlimited
  std::uint64_t max_bytes = k_default_max_bytes;  // 0: no cap
  // What the result carries besides every entry's kind, size and counts; the result
  // records it. A consumer that only prints counts keeps no content, so memory follows
  // the number of entries, not their bytes.
  ScanParts parts;
  // Receives each walk warning line (with its line feed) the moment it is met; standard
  // error when empty.
  std::function<void(std::string_view)> on_warning;
  // Counts the objects and bytes seen, when set; see ScanProgress.
  ScanProgress* progress = nullptr;
};

// Walks the tree below `root_path` into a sorted ScanResult. Fails only when the root
// cannot be canonicalised; every other problem is a warning or an entry's error.
util::Result<ScanResult> scan(const platform::NativeString& root_path, const ScanOptions& options);

// How many threads the work after a scan may use: every CPU the scan may use, or one where
// the scan keeps to one (one CPU, a limit on address space, too few handles).
std::size_t usable_threads();

// Whether a path component counts as hidden: it begins with "." and is not "." or "..".
bool is_hidden_name(std::string_view name);

// The relative path as text: invalid UTF-8 replaced, backslashes turned into "/", and
// "." for the root itself.
std::string rel_path_text(platform::NativeStringView raw_relative);

// Sorts entries by rel_path bytes, keeping walk order among equal paths, on up to
// `threads` threads; the order is the same however many there are.
void sort_entries(std::vector<Entry>& entries, std::size_t threads = 1);

}  // namespace quorvel::scan
