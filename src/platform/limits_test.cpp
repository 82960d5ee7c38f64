/*
 * Checks the quota arithmetic and the parsing of quota text through tables of cases, and the
 * affinity count against the machine it runs on.
 */
#include "platform/limits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace quorvel::platform {
namespace {

TEST(CpuQuotaTest, RoundsAQuotaUpToWholeCpus) {
  struct Case {
    std::int64_t quota, period;
    std::optional<std::size_t> cpus;
  };
  // A quota of 1 in 100000 still gives one CPU, since rounding up never turns a positive quota
  // into 0. Zero or negative values on either side give none.
  const Case cases[] = {
      {100000, 100000, 1},       {150000, 100000, 2},      {50000, 100000, 1},
      {400000, 100000, 4},       {1, 100000, 1},           {-1, 100000, std::nullopt},
      {0, 100000, std::nullopt}, {100000, 0, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.quota) + "/" + std::to_string(c.period));
    EXPECT_EQ(cpus_for_quota(c.quota, c.period), c.cpus);
  }
}

TEST(CpuQuotaTest, ReadsTheTextOfAVersionTwoControlFile) {
  struct Case {
    std::string_view text;
    std::optional<std::size_t> cpus;
  };
  // The third row shows that the final newline is optional; "100000" fails for want of a space to
  // split at.
  const Case cases[] = {{"max 100000\n", std::nullopt},
                        {"200000 100000\n", 2},
                        {"250000 100000", 3},
                        {"", std::nullopt},
                        {"100000", std::nullopt},
                        {"x 100000\n", std::nullopt},
                        {"100000 10000x\n", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(cpus_for_cpu_max(c.text), c.cpus);
  }
}

TEST(AffinityCpusTest, IsAtLeastOneAndAtMostTheCpusThere) {
  const std::size_t cpus = affinity_cpus();
  EXPECT_GE(cpus, 1u);
  // hardware_concurrency() may return 0 when the count is unknown, so the upper bound is kept at 1
  // or more.
  EXPECT_LE(cpus, std::max<std::size_t>(1, std::thread::hardware_concurrency()));
}

}  // namespace
}  // namespace quorvel::platform
