#pragma once

#include <optional>

#include "main/args.hpp"

namespace quorvel::cli {

// What the command line asks for: the run's Args, or an exit status once the parser has
// printed the help screen, the version line or a usage error itself.
struct CommandLine {
  std::optional<Args> args;
  int exit_code = 0;
};

// Parses the process's words (argv[0] names the program).
CommandLine parse_command_line(int argc, const char* const* argv);

}  // namespace quorvel::cli
