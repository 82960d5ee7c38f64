/*
 * Turns the Windows file time, which counts from 1601, into seconds and nanoseconds since 1970.
 */
#include "platform/clock.hpp"
#include "platform/windows_support.hpp"

namespace quorvel::platform {

UtcTime utc_now() {
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  // 100-nanosecond steps since 1601-01-01T00:00:00 UTC.
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  constexpr std::uint64_t k_ticks_per_second = 10'000'000;
  constexpr std::int64_t k_seconds_1601_to_1970 = 11'644'473'600;
  // The quotient becomes signed before the subtraction, so a time before 1970 comes out negative;
  // the remainder is at most 9'999'999 steps, or 999'999'900 nanoseconds.
  return UtcTime{static_cast<std::int64_t>(ticks / k_ticks_per_second) - k_seconds_1601_to_1970,
                 static_cast<std::uint32_t>(ticks % k_ticks_per_second * 100)};
}

}  // namespace quorvel::platform
