#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/native_string.hpp"
#include "scan/model.hpp"
#include "scan/scan_progress.hpp"
#include "scan/walk_system.hpp"
#include "util/error.hpp"

namespace quorvel::util {
class ThreadPool;
}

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
  // Receives each walk warning line (with its line feed) in walk order, never two at
  // once; standard error when empty.
  std::function<void(std::string_view)> on_warning;
  // Counts the objects and bytes seen, when set; see ScanProgress.
  ScanProgress* progress = nullptr;
  // The most directory handles the walk holds open at once, wherever it can.
  std::size_t directory_handles = 10;
  // Every file-system call the scan makes goes through this.
  WalkSystem* system = &WalkSystem::real();
};

// Walks the tree below `root_path` into a sorted ScanResult, on the pool's threads.
// Fails only when the root cannot be canonicalised; every other problem is a warning or
// an entry's error.
util::Result<ScanResult> scan(const platform::NativeString& root_path, const ScanOptions& options,
                              util::ThreadPool& pool);

// Whether a path component counts as hidden: it begins with "." and is not "." or "..".
bool is_hidden_name(std::string_view name);

}  // namespace quorvel::scan
