#pragma once

#include <span>
#include <string>
#include <string_view>

#include "main/argument_table.hpp"
#include "main/styling.hpp"

namespace quorvel::cli {

// The name of the command; the version line always uses it.
inline constexpr std::string_view k_command_name = "quorvel";

// The help screen for the program started as `program_name`, ending in one line feed.
std::string format_help(std::string_view program_name, bool styled);

// "quorvel 0.1.0" and a line feed.
std::string version_line();

// Appends "Usage: NAME [OPTIONS] [PATH]" without a line feed.
void append_full_usage(StyledText& out, std::string_view program_name);

// Appends "Usage: NAME" and the display forms of `arguments`: the options in the order
// given, then [PATH] when it is among them, as a usage line shows the positional last.
void append_short_usage(StyledText& out, std::string_view program_name,
                        std::span<const ArgId> arguments);

}  // namespace quorvel::cli
