#pragma once

#include <cstdint>
#include <string>

#include "scan/model.hpp"
#include "util/error.hpp"

namespace quorvel::report {

// Whether a report with these preview counts shows file content. The one rule for a
// preview: a tree report asked for one becomes a text report by it too.
constexpr bool shows_content(std::uint64_t head, std::uint64_t tail, bool full) {
  return head != 0 || tail != 0 || full;
}

// What the text report reads of a scan besides the entries' counts.
constexpr scan::ScanParts text_report_reads(std::uint64_t head, std::uint64_t tail, bool full) {
  return {.abs_paths = false, .content = shows_content(head, tail, full), .tree_index = true};
}

// The tree report followed, when a preview is asked for, by "FILES" and one block per
// regular file. A result without what text_report_reads names is refused.
util::Result<std::string> render_text(const scan::ScanResult& result, std::uint64_t head,
                                      std::uint64_t tail, bool full);

}  // namespace quorvel::report
