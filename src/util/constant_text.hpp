#pragma once

// The decimal text of a number known at compile time, so that a table which shows a
// constant (a help screen's default) takes it from the constant instead of spelling it
// a second time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvel::util {
namespace detail {

constexpr std::size_t decimal_digits(std::uint64_t value) {
  std::size_t count = 1;
  for (; value >= 10; value /= 10) ++count;
  return count;
}

template <std::uint64_t Value>
struct DecimalChars {
  static constexpr std::array<char, decimal_digits(Value)> chars = [] {
    std::array<char, decimal_digits(Value)> out{};
    std::uint64_t rest = Value;
    for (std::size_t i = out.size(); i-- > 0; rest /= 10)
      out[i] = static_cast<char>('0' + rest % 10);
    return out;
  }();
};

}  // namespace detail

template <std::uint64_t Value>
inline constexpr std::string_view k_decimal_text{detail::DecimalChars<Value>::chars.data(),
                                                 detail::DecimalChars<Value>::chars.size()};

static_assert(k_decimal_text<0> == "0");
static_assert(k_decimal_text<18446744073709551615U> == "18446744073709551615");

}  // namespace quorvel::util
