#include "store/timestamp.hpp"

#include <cinttypes>
#include <cstdio>

namespace quorvel::store {
namespace {

constexpr std::int64_t k_seconds_per_day = 86400;

struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

// The proleptic Gregorian date of a day count since 1970-01-01, exact for negative counts
// too. Works in 400-year eras (146097 days each) counted from 0000-03-01, so that the leap
// day falls at the end of each computed year.
CivilDate civil_from_days(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(z - era * 146097);  // [0, 146096]
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);  // [0, 365]
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;                  // 0 = March
  const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const unsigned month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  const std::int64_t year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2);
  return CivilDate{year, month, day};
}

}  // namespace

std::string format_timestamp(std::int64_t seconds, std::uint32_t nanoseconds) {
  // Floor division: -0.5 s is 23:59:59.5 of the day before, not a negative time of day.
  std::int64_t days = seconds / k_seconds_per_day;
  std::int64_t second_of_day = seconds % k_seconds_per_day;
  if (second_of_day < 0) {
    second_of_day += k_seconds_per_day;
    --days;
  }
  const CivilDate date = civil_from_days(days);
  const auto hour = static_cast<unsigned>(second_of_day / 3600);
  const auto minute = static_cast<unsigned>(second_of_day / 60 % 60);
  const auto second = static_cast<unsigned>(second_of_day % 60);

  char text[64];
  int used = 0;
  if (date.year >= 0) {
    used = std::snprintf(text, sizeof text, "%04" PRId64, date.year);
  } else {
    used = std::snprintf(text, sizeof text, "-%04" PRId64, -date.year);
  }
  used += std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used),
                        "-%02u-%02uT%02u:%02u:%02u", date.month, date.day, hour, minute, second);
  std::string out(text, static_cast<std::size_t>(used));
  if (nanoseconds != 0) {
    char fraction[16];
    if (nanoseconds % 1000000 == 0) {
      std::snprintf(fraction, sizeof fraction, ".%03u", nanoseconds / 1000000);
    } else if (nanoseconds % 1000 == 0) {
      std::snprintf(fraction, sizeof fraction, ".%06u", nanoseconds / 1000);
    } else {
      std::snprintf(fraction, sizeof fraction, ".%09u", nanoseconds);
    }
    out.append(fraction);
  }
  out.append("+00:00");
  return out;
}

}  // namespace quorvel::store
