#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "scan/model.hpp"
#include "scan/scan.hpp"
#include "scan/sort.hpp"
#include "util/parallel.hpp"

namespace quorvel::testing {

// The whole scan of `root` on the calling thread alone.
inline util::Result<scan::ScanResult> scan_one_thread(const std::string& root,
                                                      const scan::ScanOptions& options = {}) {
  util::ThreadPool one;
  return scan::scan(platform::from_text(root), options, one);
}

// An entry for a directory or a regular file with nothing measured, as the unit tests of
// the sort and the tree index need them.
inline scan::Entry make_entry(std::string rel_path, bool is_dir) {
  scan::Entry e;
  e.rel_path = std::move(rel_path);
  e.is_dir = is_dir;
  e.is_file = !is_dir;
  return e;
}

// A native path below the root for the entry of this rel_path, which it does not spell.
struct NativeFor {
  std::string rel_path;
  platform::NativeString native;
};

// A result made of these entries the way the scan makes one: sorted, then indexed. Its
// entries' absolute paths begin with `canonical_root`.
inline scan::ScanResult result_of(std::string root, std::vector<scan::Entry> entries,
                                  scan::ScanParts parts = {},
                                  platform::NativeString canonical_root = {},
                                  const std::vector<NativeFor>& natives = {}) {
  scan::sort_entries(entries);
  scan::EntryList list(std::move(entries));
  for (const NativeFor& n : natives)
    for (const scan::Entry& e : list)
      if (e.rel_path == n.rel_path) list.keep_native_rel_path(e, n.native);
  auto made = scan::ScanResult::from_sorted(std::move(root), std::move(canonical_root),
                                            std::move(list), parts);
  if (!made) {
    ADD_FAILURE() << made.error().message();
    return {};
  }
  return std::move(*made);
}

}  // namespace quorvel::testing
