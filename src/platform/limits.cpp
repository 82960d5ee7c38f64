/*
 * Turns a CPU quota into whole CPUs: the text form splits and parses its two numbers, then leaves
 * judging their values to the numeric form.
 */
#include "platform/limits.hpp"

#include <charconv>

namespace quorvel::platform {

std::optional<std::size_t> cpus_for_quota(std::int64_t quota, std::int64_t period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  // Dividing before rounding up avoids the overflow that adding period - 1 to a huge quota could
  // cause; 150000 / 100000 gives 1, and the remainder makes it 2.
  const std::int64_t whole = quota / period + (quota % period != 0 ? 1 : 0);
  return static_cast<std::size_t>(whole);
}

std::optional<std::size_t> cpus_for_cpu_max(std::string_view text) {
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view quota_text = text.substr(0, space);
  std::string_view period_text = text.substr(space + 1);
  while (!period_text.empty() && (period_text.back() == '\n' || period_text.back() == ' '))
    period_text.remove_suffix(1);
  std::int64_t quota = 0;
  std::int64_t period = 0;
  const auto parse = [](std::string_view s, std::int64_t& out) {
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole piece must be digits, so "max" and "10000x" both give none.
    return error == std::errc() && end == s.data() + s.size();
  };
  if (!parse(quota_text, quota) || !parse(period_text, period)) return std::nullopt;
  return cpus_for_quota(quota, period);
}

}  // namespace quorvel::platform
