#pragma once

#include <cstdint>
#include <optional>

#include "platform/streams.hpp"

namespace quorvel::platform {

// How many columns the terminal behind the stream shows, or nothing when the stream is
// not a terminal or the terminal does not say.
std::optional<std::uint32_t> terminal_columns(Stream stream);

}  // namespace quorvel::platform
