/*
 * Checks the thread and handle shares that plan_threads works out from a machine's limits, and
 * when a plan lets idle threads spin. Each table row changes a few fields of a roomy default
 * machine, so what differs in the result comes from those fields alone.
 */
#include "scan/plan.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace quorvel::scan {
namespace {

constexpr std::uint64_t k_gib = std::uint64_t{1} << 30;

// A machine with 16 CPUs, plenty of memory and a high descriptor limit, three descriptors
// open, changed by the fields a case sets.
struct Machine {
  std::size_t cpus = 16;
  std::optional<std::size_t> quota = std::nullopt;
  std::optional<std::size_t> handle_limit = std::size_t{1} << 20;
  std::size_t handles_open = 3;
  std::optional<std::uint64_t> address_space = std::nullopt;
  std::optional<std::uint64_t> data = std::nullopt;
  // The address-space and data limits bind only when below this, or when this is unknown.
  std::optional<std::uint64_t> memory = 32 * k_gib;

  [[nodiscard]] MachineLimits limits() const {
    MachineLimits m;
    m.affinity_cpus = cpus;
    m.quota_cpus = quota;
    m.handle_limit = handle_limit;
    m.handles_open = handles_open;
    m.address_space_limit = address_space;
    m.data_limit = data;
    m.memory_capacity = memory;
    return m;
  }
};

TEST(PlanThreadsTest, SharesTheMachineOutAsEachLimitAllows) {
  struct Case {
    const char* what;
    Machine machine;
    std::size_t threads;
    std::size_t directory_handles;
  };
  const std::optional<std::size_t> no_limit;
  // Without a known capacity, a memory limit of whatever size means one thread.
  const std::optional<std::uint64_t> unknown;
  // Four handles are spared besides those open, and each thread needs four. With a limit of 64 and
  // 3 open, 57 are free: 57 / 4 gives 14 threads, and 57 - 14 leaves 43 for directories. With a
  // limit of 14, 7 are free, enough for one thread only, which gets 7 - 1 = 6 listings. Where
  // handles are plentiful, each thread gets 256, so 16 threads get 4096.
  const Case cases[] = {
      {"every CPU, and room for every handle", Machine{}, 16, 4096},
      {"one CPU: ten listings", Machine{.cpus = 1}, 1, 10},
      {"a quota lowers the CPUs", Machine{.quota = 3}, 3, 768},
      {"a quota above the mask changes nothing", Machine{.quota = 64}, 16, 4096},
      {"never more than the most worth starting", Machine{.cpus = 500}, k_max_threads,
       256 * k_max_threads},
      {"no handle limit at all", Machine{.handle_limit = no_limit}, 16, 4096},
      {"a low limit: fewer threads, each with its share", Machine{.handle_limit = 64}, 14, 43},
      {"descriptors already open come off the limit",
       Machine{.handle_limit = 64, .handles_open = 31}, 7, 22},
      {"a limit that leaves one thread too little: one thread", Machine{.handle_limit = 14}, 1, 6},
      {"one thread under a limit below ten listings", Machine{.cpus = 1, .handle_limit = 12}, 1, 4},
      {"one thread needs two listings, whatever the limit", Machine{.cpus = 1, .handle_limit = 5},
       1, 2},
      {"an address-space limit: one thread", Machine{.address_space = 4 * k_gib}, 1, 10},
      {"a data limit: one thread", Machine{.data = 120 << 20}, 1, 10},
      {"a limit above what the machine has binds nothing",
       Machine{.address_space = 64 * k_gib, .data = 64 * k_gib}, 16, 4096},
      {"a limit where the machine's memory is unknown binds",
       Machine{.data = 64 * k_gib, .memory = unknown}, 1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MachineLimits machine = c.machine.limits();
    const ThreadPlan plan = plan_threads(machine);
    EXPECT_EQ(plan.threads, c.threads);
    EXPECT_EQ(plan.directory_handles, c.directory_handles);
    // plan_threads never starts more threads than CPUs, so spinning depends only on there being
    // more than one thread.
    EXPECT_EQ(plan.spin(), plan.threads > 1);
    // Whatever the plan, every thread's handles fit below the limit.
    if (machine.handle_limit && plan.threads > 1) {
      // A single thread is left out because its minimum of two listings holds even where they do
      // not fit: with a limit of 5 and 3 open, 3 + 2 + 1 is already 6.
      EXPECT_LE(machine.handles_open + plan.directory_handles + plan.threads,
                *machine.handle_limit);
    }
  }
}

// The plan is filled in by hand, as plan_threads does not produce more threads than CPUs. Equal
// counts may spin, but a lone thread may not, however many CPUs there are.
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
