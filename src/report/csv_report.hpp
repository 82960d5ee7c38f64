#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "scan/model.hpp"
#include "util/error.hpp"

namespace quorvel::report {

// What the CSV report reads of a scan besides the entries' counts: nothing.
inline constexpr scan::ScanParts k_csv_report_reads{
    .abs_paths = false, .content = false, .tree_index = false};

// One header record and one record per entry, nine fields each. Long tables are written
// in parts on up to `threads` threads, each part straight into its place.
util::Result<std::string> render_csv(const std::vector<scan::Entry>& entries,
                                     std::size_t threads = 1);

// The exact length in bytes of that table, counted by the code that writes it.
std::size_t csv_report_size(const std::vector<scan::Entry>& entries);

}  // namespace quorvel::report
