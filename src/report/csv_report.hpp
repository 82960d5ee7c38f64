#pragma once

#include <string>
#include <vector>

#include "scan/model.hpp"
#include "util/error.hpp"

namespace quorvel::report {

// One header record and one record per entry, nine fields each.
util::Result<std::string> render_csv(const std::vector<scan::Entry>& entries);

}  // namespace quorvel::report
