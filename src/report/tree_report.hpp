#pragma once

#include <cstddef>
#include <string>

#include "scan/model.hpp"

namespace quorvel::report {

// The drawn outline: "TREE", the root as typed, ".", then one line per node below the
// root, files with their line and character counts.
std::string render_tree(const scan::ScanResult& result);

// The exact length in bytes of the tree report.
std::size_t tree_report_size(const scan::ScanResult& result);

// Appends the tree report to `out`; the text report builds on it.
void append_tree(const scan::ScanResult& result, std::string& out);

}  // namespace quorvel::report
