#include "scan/plan.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace quorvel::scan {
namespace {

constexpr std::uint64_t k_gib = std::uint64_t{1} << 30;

TEST(PlanThreadsTest, SharesTheMachineOutAsEachLimitAllows) {
  struct Case {
    const char* what;
    MachineLimits machine;
    std::size_t threads;
    std::size_t directory_handles;
  };
  const MachineLimits roomy{.affinity_cpus = 16,
                            .quota_cpus = std::nullopt,
                            .handle_limit = 1 << 20,
                            .handles_open = 3,
                            .address_space_limit = std::nullopt,
                            .data_limit = std::nullopt,
                            .memory_capacity = 32 * k_gib};
  const auto with = [&](auto change) {
    MachineLimits machine = roomy;
    change(machine);
    return machine;
  };
  const Case cases[] = {
      {"every CPU, and room for every handle", roomy, 16, 4032},
      {"one CPU: ten listings", with([](MachineLimits& m) { m.affinity_cpus = 1; }), 1, 10},
      {"a quota lowers the CPUs", with([](MachineLimits& m) { m.quota_cpus = 3; }), 3, 4032},
      {"a quota above the mask changes nothing", with([](MachineLimits& m) { m.quota_cpus = 64; }),
       16, 4032},
      {"never more than the most worth starting",
       with([](MachineLimits& m) { m.affinity_cpus = 500; }), k_max_threads, 4032},
      {"no handle limit at all", with([](MachineLimits& m) { m.handle_limit = std::nullopt; }), 16,
       4032},
      {"a low limit: fewer threads, each with its share",
       with([](MachineLimits& m) { m.handle_limit = 64; }), 14, 43},
      {"descriptors already open come off the limit",
       with([](MachineLimits& m) {
         m.handle_limit = 64;
         m.handles_open = 31;
       }),
       7, 22},
      {"a limit that leaves one thread too little: one thread",
       with([](MachineLimits& m) { m.handle_limit = 14; }), 1, 6},
      {"one thread under a limit below ten listings",
       with([](MachineLimits& m) {
         m.affinity_cpus = 1;
         m.handle_limit = 12;
       }),
       1, 4},
      {"one thread needs two listings, whatever the limit",
       with([](MachineLimits& m) {
         m.affinity_cpus = 1;
         m.handle_limit = 5;
       }),
       1, 2},
      {"an address-space limit: one thread",
       with([](MachineLimits& m) { m.address_space_limit = 4 * k_gib; }), 1, 10},
      {"a data limit: one thread", with([](MachineLimits& m) { m.data_limit = 120 << 20; }), 1,
       10},
      {"a limit above what the machine has binds nothing",
       with([](MachineLimits& m) {
         m.address_space_limit = 64 * k_gib;
         m.data_limit = 64 * k_gib;
       }),
       16, 4032},
      {"a limit where the machine's memory is unknown binds",
       with([](MachineLimits& m) {
         m.data_limit = 64 * k_gib;
         m.memory_capacity = std::nullopt;
       }),
       1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ThreadPlan plan = plan_threads(c.machine);
    EXPECT_EQ(plan.threads, c.threads);
    EXPECT_EQ(plan.directory_handles, c.directory_handles);
    EXPECT_EQ(plan.spin(), plan.threads > 1);
    // Whatever the plan, every thread's handles fit below the limit.
    if (c.machine.handle_limit && plan.threads > 1) {
      EXPECT_LE(c.machine.handles_open + plan.directory_handles + plan.threads,
                *c.machine.handle_limit);
    }
  }
}

TEST(PlanThreadsTest, ThreadsThatOutnumberTheCpusNeverSpin) {
  ThreadPlan plan;
  plan.threads = 16;
  plan.cpus = 2;
  EXPECT_FALSE(plan.spin());
  plan.cpus = 16;
  EXPECT_TRUE(plan.spin());
  plan.threads = 1;
  EXPECT_FALSE(plan.spin());
}

}  // namespace
}  // namespace quorvel::scan
