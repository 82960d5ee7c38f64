#include <time.h>

#include "platform/clock.hpp"

namespace quorvel::platform {

UtcTime utc_now() {
  timespec now{};
  // CLOCK_REALTIME always exists, so this call cannot fail.
  (void)::clock_gettime(CLOCK_REALTIME, &now);
  return UtcTime{static_cast<std::int64_t>(now.tv_sec), static_cast<std::uint32_t>(now.tv_nsec)};
}

}  // namespace quorvel::platform
