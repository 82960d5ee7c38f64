#pragma once

#include <cstddef>
#include <string>

#include "scan/model.hpp"
#include "util/error.hpp"

namespace quorvel::util {
class ThreadPool;
}

namespace quorvel::report {

// What the tree report reads of a scan besides the entries' counts.
inline constexpr scan::ScanParts k_tree_report_reads{
    .abs_paths = false, .content = false, .tree_index = true};

// The drawn outline: "TREE", the root as typed, ".", then one line per node below the
// root, files with their line and character counts. A result without its tree index is
// refused. A large tree is drawn on the pool's threads, each subtree into its place.
util::Result<std::string> render_tree(const scan::ScanResult& result,
                                      util::ThreadPool* pool = nullptr);

// The exact length in bytes of the tree report.
std::size_t tree_report_size(const scan::ScanResult& result);

// Appends the tree report to `out`, or refuses as render_tree does; the text report
// builds on it.
util::Status append_tree(const scan::ScanResult& result, std::string& out);

}  // namespace quorvel::report
