#pragma once

#include <optional>
#include <string>

#include "main/args.hpp"

namespace quorvel::cli {

// What the command line asks for: the run's Args, or an exit status once the parser has
// printed the help screen, the version line or a usage error itself.
struct CommandLine {
  std::optional<Args> args;
  int exit_code = 0;
};

// Parses the process's words (argv[0] names the program). The help screen and the
// version line go to standard output (exit status 0), a usage error to standard error
// (exit status 2), each styled by its own stream's terminal conventions; a failure to
// write them does not change the status.
CommandLine parse_command_line(int argc, const char* const* argv);

// The name the program was started by: the last component of `argv0`, or the command
// name when there is none or it is not valid UTF-8.
std::string program_name(const char* argv0);

}  // namespace quorvel::cli
