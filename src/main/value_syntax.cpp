/*
 * Turns option values into numbers and formats by comparing ASCII characters, and reports a bad
 * word through the return value instead of an exception.
 */
#include "main/value_syntax.hpp"

#include <limits>

namespace quorvel::cli {

std::string_view number_error_text(NumberError error) {
  switch (error) {
    case NumberError::empty:
      return "cannot parse integer from empty string";
    case NumberError::invalid_digit:
      return "invalid digit found in string";
    case NumberError::too_large:
      return "number too large to fit in target type";
  }
  // Reached only by a value outside the enumeration, since each enumerator returns above.
  return "invalid digit found in string";
}

std::variant<std::uint64_t, NumberError> parse_u64(std::string_view word) {
  if (word.empty()) return NumberError::empty;
  if (word.front() == '+') word.remove_prefix(1);
  // A sign with nothing behind it is a bad digit, not an empty number.
  if (word.empty()) return NumberError::invalid_digit;
  constexpr std::uint64_t k_max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return NumberError::invalid_digit;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying, because unsigned arithmetic wraps silently. After
    // 1844674407370955161, a digit 6 gives the bound (k_max - 6) / 10 = 1844674407370955160 and is
    // refused; a digit 5 gives 1844674407370955161 and passes, ending exactly at k_max.
    if (value > (k_max - digit) / 10) return NumberError::too_large;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<OutputFormat> parse_format(std::string_view word) {
  for (std::size_t i = 0; i < k_format_names.size(); ++i) {
    if (word == k_format_names[i]) return static_cast<OutputFormat>(i);
  }
  return std::nullopt;
}

}  // namespace quorvel::cli
