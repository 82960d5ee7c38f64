#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "main/parsed_args.hpp"

namespace quorvel::cli {

// Why a word is not an unsigned 64-bit decimal number.
enum class NumberError : std::uint8_t { empty, invalid_digit, too_large };

// The reason as messages give it.
std::string_view number_error_text(NumberError error);

// One or more ASCII digits, optionally behind a single "+"; nothing else. Digits are read
// from the left and the first fault met decides the reason, so "99999999999999999999x"
// is too large while "1x" has an invalid digit.
std::variant<std::uint64_t, NumberError> parse_u64(std::string_view word);

// The format names in their order; matched case-sensitively.
inline constexpr std::array<std::string_view, 4> k_format_names{"tree", "text", "csv", "sqlite"};

// A name's index is its OutputFormat value, both ways.
static_assert(k_format_names.size() == static_cast<std::size_t>(OutputFormat::sqlite) + 1);
static_assert(k_format_names[static_cast<std::size_t>(OutputFormat::tree)] == "tree" &&
                  k_format_names[static_cast<std::size_t>(OutputFormat::text)] == "text" &&
                  k_format_names[static_cast<std::size_t>(OutputFormat::csv)] == "csv" &&
                  k_format_names[static_cast<std::size_t>(OutputFormat::sqlite)] == "sqlite",
              "k_format_names must follow OutputFormat order");

std::optional<OutputFormat> parse_format(std::string_view word);

}  // namespace quorvel::cli
