#pragma once

#include <optional>
#include <span>

#include "main/parsed_args.hpp"
#include "platform/native_string.hpp"

namespace quorvel::cli {

// Either the Args to run with, or the exit status once the command line has been
// answered already (help screen, version line or usage error printed).
struct RunOrExit {
  std::optional<Args> args;
  int exit_code = 0;
};

// Parses the process's words (the first names the program) and answers what needs no run
// itself: the help screen and the version line go to standard output (exit status 0), a
// usage error to standard error (exit status 2), each styled by its own stream's terminal
// conventions; a failure to write them does not change the status.
RunOrExit handle_command_line(std::span<const platform::NativeString> words);

}  // namespace quorvel::cli
