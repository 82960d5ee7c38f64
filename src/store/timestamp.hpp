#pragma once

#include <cstdint>
#include <string>

namespace quorvel::store {

// The moment `seconds` (since 1970-01-01T00:00:00 UTC, negative before it) plus
// `nanoseconds` (below one second) as "YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]+00:00":
// the fraction is left out on a whole second and otherwise has the fewest of 3, 6 or 9
// digits that hold it exactly.
std::string format_timestamp(std::int64_t seconds, std::uint32_t nanoseconds);

}  // namespace quorvel::store
