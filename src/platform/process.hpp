#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native_string.hpp"

namespace quorvel::platform {

// The words of this process's command line, the program name first, in native form. On
// POSIX these are argv; on Windows they come from the UTF-16 command line itself, so the
// arguments of main are not used there.
std::vector<NativeString> command_line_words(int argc, char** argv);

// The variable's value as text (converted as to_text does), or nothing when it is not set.
std::optional<std::string> environment_variable(std::string_view name);

// Makes a write to a closed pipe, or one past the file-size limit, fail with an error
// instead of killing the process, so the run can end with its own error report. Nothing
// to do where no such signals exist.
void ignore_write_signals();

}  // namespace quorvel::platform
