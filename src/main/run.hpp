#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "main/args.hpp"
#include "util/error.hpp"

namespace quorvel::cli {

// The format the run uses: a preview request turns the default tree into text.
OutputFormat effective_format(const Args& args);

// Scan, produce one text, write it. Writes nothing to standard error itself apart from
// the scanner's warnings.
util::Status run(const Args& args);

// The whole text to standard output (then flushed), or into the --out file.
util::Status write_output(std::string_view text, const std::optional<platform::NativeString>& out);

// "Error: ", the outermost message, and the causes under "Caused by:".
std::string format_error_report(const util::Error& error);
// Writes the final error report to standard error; a failure to write is ignored.
void report_error(const util::Error& error);

// The whole program: parse, run, report; returns the exit status.
int main_program(int argc, char** argv);

}  // namespace quorvel::cli
