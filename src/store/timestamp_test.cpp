/*
 * Compares format_timestamp with fixed strings in two tables, one for the choice of fraction
 * digits and one for the calendar on both sides of 1970. Each case is traced by its expected text,
 * so a failure names the timestamp concerned.
 */
#include "store/timestamp.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace quorvel::store {
namespace {

TEST(FormatTimestampTest, WritesTheShortestExactFractionAndAlwaysTheUtcOffset) {
  struct Case {
    std::int64_t seconds;
    std::uint32_t nanoseconds;
    std::string_view expected;
  };
  // 123456000 is a multiple of 1000 but not of 1000000, so six digits hold it. 250000100 leaves
  // 100 when divided by 1000 and needs all nine.
  const Case cases[] = {
      {1705338073, 0, "2024-01-15T17:01:13+00:00"},
      {1705338073, 250000000, "2024-01-15T17:01:13.250+00:00"},
      {1705338073, 250000100, "2024-01-15T17:01:13.250000100+00:00"},
      {1705338073, 1000000, "2024-01-15T17:01:13.001+00:00"},
      {1705338073, 123456000, "2024-01-15T17:01:13.123456+00:00"},
      {1705338073, 1000, "2024-01-15T17:01:13.000001+00:00"},
      {1705338073, 1, "2024-01-15T17:01:13.000000001+00:00"},
      {1705338073, 999999999, "2024-01-15T17:01:13.999999999+00:00"},
      {0, 0, "1970-01-01T00:00:00+00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(format_timestamp(c.seconds, c.nanoseconds), c.expected);
  }
}

TEST(FormatTimestampTest, CountsCalendarDaysExactlyOnBothSidesOf1970) {
  struct Case {
    std::int64_t seconds;
    std::uint32_t nanoseconds;
    std::string_view expected;
  };
  // Negative seconds round down to the day before: -86401 divides into day -1 with -1 left over,
  // which becomes day -2 and second 86399, or 23:59:59 on December 30.
  const Case cases[] = {
      // Half a second before the epoch lies in the last second of the day before.
      {-1, 500000000, "1969-12-31T23:59:59.500+00:00"},
      {-1, 0, "1969-12-31T23:59:59+00:00"},
      {-86400, 0, "1969-12-31T00:00:00+00:00"},
      {-86401, 0, "1969-12-30T23:59:59+00:00"},
      {-2208988800, 0, "1900-01-01T00:00:00+00:00"},
      {-2203891200, 0, "1900-03-01T00:00:00+00:00"},  // 1900 has no February 29
      {-11644473600, 0, "1601-01-01T00:00:00+00:00"},
      {-62135596800, 0, "0001-01-01T00:00:00+00:00"},
      {951782400, 0, "2000-02-29T00:00:00+00:00"},  // 2000 does
      {951868800, 0, "2000-03-01T00:00:00+00:00"},
      {4107542400, 0, "2100-03-01T00:00:00+00:00"},
      {253402300799, 999000000, "9999-12-31T23:59:59.999+00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(format_timestamp(c.seconds, c.nanoseconds), c.expected);
  }
}

}  // namespace
}  // namespace quorvel::store
