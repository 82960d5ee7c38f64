#pragma once

#include <string>

#include "util/error.hpp"

namespace quorvel::cli {

// "Error: ", the outermost message, and the causes under "Caused by:".
std::string format_error_report(const util::Error& error);
// Writes the final error report to standard error; a failure to write is ignored.
void report_error(const util::Error& error);
// The report of a failed allocation, written without allocating; for where even the
// final error report cannot be built.
void report_out_of_memory() noexcept;

}  // namespace quorvel::cli
