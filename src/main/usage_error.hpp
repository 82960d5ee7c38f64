#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "main/argument_table.hpp"
#include "main/value_syntax.hpp"

namespace quorvel::cli {

// Which parsing rule a command line broke.
enum class UsageErrorKind : std::uint8_t {
  unknown_long_option,    // word: "--name" as written, without any "=value"
  unknown_short_option,   // word: "-" and the first letter that is not known
  unexpected_positional,  // word: the second positional word
  flag_with_value,        // argument: the flag; word: the value it was given
  repeated_argument,      // argument: the one given twice
  missing_value,          // argument: the option left without a value, or [PATH]
  invalid_format,         // word: the value given to --format
  invalid_number,         // argument, word: the value, number_error: why
  invalid_utf8,           // argument: the numeric option whose value is not UTF-8
};

// Everything a usage message is built from. Words are already text: bytes that are not
// valid UTF-8 have become U+FFFD.
struct UsageError {
  UsageErrorKind kind = UsageErrorKind::unknown_long_option;
  ArgId argument = ArgId::path;
  std::string word{};
  NumberError number_error = NumberError::empty;
  // The arguments taken before the error, in the order they were given.
  std::vector<ArgId> accepted{};

  friend bool operator==(const UsageError&, const UsageError&) = default;
};

// The whole message for standard error, ending in a line feed.
std::string format_usage_error(const UsageError& error, std::string_view program_name, bool styled);

}  // namespace quorvel::cli
