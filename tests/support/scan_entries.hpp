#pragma once

#include <string>
#include <utility>

#include "scan/model.hpp"

namespace quorvel::testing {

// An entry for a directory or a regular file with nothing measured, as the unit tests of
// the sort and the tree index need them.
inline scan::Entry make_entry(std::string rel_path, bool is_dir) {
  scan::Entry e;
  e.rel_path = std::move(rel_path);
  e.is_dir = is_dir;
  e.is_file = !is_dir;
  return e;
}

}  // namespace quorvel::testing
