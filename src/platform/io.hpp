#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace quorvel::platform {

inline constexpr int k_stdout = 1;
inline constexpr int k_stderr = 2;

// Writes all of `text` to the descriptor, retrying short writes.
util::Status write_all(int fd, std::string_view text);

// Makes a write to a closed pipe fail with EPIPE instead of killing the process, so the
// run can end with its own error report.
void ignore_broken_pipe_signal();

bool is_terminal(int fd);

// The variable's value, or nothing when it is not set.
std::optional<std::string> environment_variable(const char* name);

}  // namespace quorvel::platform
