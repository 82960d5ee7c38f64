#pragma once

#include <cstdint>
#include <string_view>

#include "util/error.hpp"

namespace quorvel::platform {

enum class Stream : std::uint8_t { output, error };

// Writes all of `text` (UTF-8) to the stream, retrying short writes. The bytes go out as
// they are; only a Windows console is written through its Unicode interface instead.
util::Status write_all(Stream stream, std::string_view text);

// Whether the stream is an interactive terminal (a console on Windows).
bool is_terminal(Stream stream);

}  // namespace quorvel::platform
