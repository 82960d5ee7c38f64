#pragma once

#include <vector>

#include "scan/model.hpp"
#include "scan/walk.hpp"

namespace quorvel::util {
class ThreadPool;
}

namespace quorvel::scan {

// The walk's entries in order: by rel_path bytes, and where paths are equal, in the
// order the walk on one thread meets them. The entries stay where their threads made
// them; only the order is made, on the pool's threads.
EntryList sort_walked(Walked&& walked, util::ThreadPool& pool);

// Sorts entries by rel_path bytes, keeping their order among equal paths.
void sort_entries(std::vector<Entry>& entries);

}  // namespace quorvel::scan
