#pragma once

#include <string>

#include "platform/native_string.hpp"

namespace quorvel::cli {

// The name the program was started by: the last name in the path `argv0` (split by this
// system's separators), or the command name when there is none or it is not valid text.
std::string program_name(platform::NativeStringView argv0);

}  // namespace quorvel::cli
