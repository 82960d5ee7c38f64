#pragma once

#include <cstdint>

namespace quorvel::platform {

// A point in time as seconds since 1970-01-01T00:00:00 UTC (negative before it) and the
// nanoseconds past that second, always in [0, 999999999].
struct UtcTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
};

// The system's wall clock in UTC, with all the sub-second precision it offers.
UtcTime utc_now();

}  // namespace quorvel::platform
