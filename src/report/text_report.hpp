#pragma once

#include <cstdint>
#include <string>

#include "scan/model.hpp"

namespace quorvel::report {

// The tree report followed, when a preview is asked for, by "FILES" and one block per
// regular file.
std::string render_text(const scan::ScanResult& result, std::uint64_t head, std::uint64_t tail,
                        bool full);

}  // namespace quorvel::report
