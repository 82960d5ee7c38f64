#pragma once

#include <optional>
#include <string_view>

#include "main/parsed_args.hpp"
#include "scan/scan.hpp"
#include "util/error.hpp"

namespace quorvel::cli {

// The format the run uses: a preview request turns the default tree into text.
OutputFormat effective_format(const Args& args);

// What the scan is asked for: the command line's scan settings, and the parts of a result
// that the consumer of the effective format reads.
scan::ScanOptions scan_options_for(const Args& args);

// Scan, produce one text, write it. Writes nothing to standard error itself apart from
// the scanner's warnings. With `kept`, the scan's result ends up there rather than
// being freed, for a caller about to end the process.
util::Status run(const Args& args, std::optional<scan::ScanResult>* kept = nullptr);

// The whole text to standard output, or into the --out file.
util::Status write_output(std::string_view text, const std::optional<platform::NativeString>& out);

}  // namespace quorvel::cli
