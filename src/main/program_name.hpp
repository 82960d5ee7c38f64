#pragma once

#include <string>

namespace quorvel::cli {

// The name the program was started by: the last component of `argv0`, or the command
// name when there is none or it is not valid UTF-8.
std::string program_name(const char* argv0);

}  // namespace quorvel::cli
