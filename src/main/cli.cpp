// PLACEHOLDER: replaced by the real parser (positional path and --format only).
#include "main/cli.hpp"

#include <string_view>

namespace quorvel::cli {

CommandLine parse_command_line(int argc, const char* const* argv) {
  Args args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view w = argv[i];
    if (w == "--format" && i + 1 < argc) {
      const std::string_view v = argv[++i];
      if (v == "text") args.format = OutputFormat::text;
      if (v == "csv") args.format = OutputFormat::csv;
      if (v == "sqlite") args.format = OutputFormat::sqlite;
    } else if (w == "--all") {
      args.include_hidden = true;
    } else if (w == "--depth" && i + 1 < argc) {
      args.depth = std::stoull(argv[++i]);
    } else if (w == "--out" && i + 1 < argc) {
      args.out = argv[++i];
    } else {
      args.path = w;
    }
  }
  return CommandLine{args, 0};
}

}  // namespace quorvel::cli
