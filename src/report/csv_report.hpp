#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "scan/model.hpp"
#include "util/error.hpp"

namespace quorvel::util {
class ThreadPool;
}

namespace quorvel::report {

// What the CSV report reads of a scan besides the entries' counts: nothing.
inline constexpr scan::ScanParts k_csv_report_reads{
    .abs_paths = false, .content = false, .tree_index = false};

// One header record and one record per entry, nine fields each. Long tables are written
// in parts on the pool's threads, each part straight into its place.
util::Result<std::string> render_csv(const scan::EntryList& entries,
                                     util::ThreadPool* pool = nullptr);

// The exact length in bytes of that table, counted by the code that writes it.
std::size_t csv_report_size(const scan::EntryList& entries);

}  // namespace quorvel::report
