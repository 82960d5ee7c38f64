/*
 * Runs real pools and counts in atomics which threads and tasks ran, reading the counts once the
 * call has returned, when no job is still running. The expected counts rest on the system starting
 * every thread asked for, since a pool may come up smaller. The splitting of lists into parts is
 * plain arithmetic and is checked without threads.
 */
#include "util/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace quorvel::util {
namespace {

constexpr std::size_t k_stack = std::size_t{1} << 20;

TEST(ThreadPoolTest, EachRunGivesEachOfItsThreadsTheJobOnceAndNoOtherThread) {
  // Runs of every width, one after the other as fast as they come: a thread still busy
  // with one run must never take part in the next one twice, or in one it was not asked to.
  for (const bool spin : {false, true}) {
    ThreadPool pool(7, k_stack, spin);
    ASSERT_EQ(pool.size(), 7u);
    for (int round = 0; round < 500; ++round) {
      // Goes through 1 to 9, so widths 8 and 9 exceed the seven threads and must be capped.
      const std::size_t most = 1 + static_cast<std::size_t>(round) % 9;
      std::vector<std::atomic<int>> ran(pool.size());
      pool.run([&](std::size_t t) { ran[t].fetch_add(1); }, most);
      for (std::size_t t = 0; t < pool.size(); ++t)
        ASSERT_EQ(ran[t].load(), t < std::min(most, pool.size()) ? 1 : 0) << round << " " << t;
    }
  }
}

TEST(ThreadPoolTest, TheFirstExceptionOfAnyThreadReachesTheCallerOnceAllAreDone) {
  ThreadPool pool(4, k_stack, false);
  // Thread 0 is the caller, whose exception run() holds apart from the one the pool's threads
  // share, so both paths are taken.
  for (const std::size_t thrower : {0u, 1u, 3u}) {
    std::atomic<int> finished{0};
    EXPECT_THROW(pool.run([&](std::size_t t) {
      if (t == thrower) throw std::runtime_error("failed");
      finished.fetch_add(1);
    }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 3);
  }
  // The pool is whole afterwards.
  std::atomic<int> ran{0};
  pool.run([&](std::size_t) { ran.fetch_add(1); });
  EXPECT_EQ(ran.load(), 4);
}

TEST(ThreadPoolTest, ARunFromInsideAJobRunsOnItsOwnThreadAlone) {
  ThreadPool pool(3, k_stack, false);
  std::atomic<int> inner{0};
  // Each of the three outer jobs adds 1; an inner run that spread to other threads would add 100s.
  pool.run(
      [&](std::size_t) { pool.run([&](std::size_t t) { inner.fetch_add(t == 0 ? 1 : 100); }); });
  EXPECT_EQ(inner.load(), 3);
}

TEST(ParallelForTest, DoesEveryTaskOnceAndStopsStartingTasksAfterAFailure) {
  ThreadPool pool(5, k_stack, false);
  // With 0 tasks the job still runs once, on the caller, and finds no index to take.
  for (const std::size_t tasks : {0u, 1u, 2u, 5u, 1000u}) {
    std::vector<std::atomic<int>> done(tasks);
    parallel_for(pool, tasks, [&](std::size_t i) { done[i].fetch_add(1); });
    for (std::size_t i = 0; i < tasks; ++i) ASSERT_EQ(done[i].load(), 1) << i;
  }
  std::atomic<std::size_t> started{0};
  EXPECT_THROW(parallel_for(pool, 100000,
                            [&](std::size_t i) {
                              started.fetch_add(1);
                              // The throw moves the shared counter to 100000, so other threads
                              // finish the task they hold and take no more.
                              if (i == 10) throw std::runtime_error("failed");
                            }),
               std::runtime_error);
  EXPECT_LT(started.load(), 100000u);
}

TEST(PartsTest, CutsAListIntoNearlyEqualPartsNoneShorterThanAsked) {
  struct Case {
    std::size_t size, threads, least, count;
  };
  // For example, 41 / 10 gives 4 parts of 11, 10, 10 and 10 items, while 9 / 10 gives 0, raised to
  // 1.
  for (const Case& c : {Case{0, 4, 10, 1}, Case{9, 4, 10, 1}, Case{40, 4, 10, 4},
                        Case{41, 4, 10, 4}, Case{1000, 3, 1, 3}, Case{25, 8, 10, 2}}) {
    const Parts parts = Parts::of(c.size, c.threads, c.least);
    EXPECT_EQ(parts.count, c.count);
    EXPECT_EQ(parts.begin(0), 0u);
    EXPECT_EQ(parts.begin(parts.count), c.size);
    for (std::size_t p = 0; p < parts.count; ++p) {
      const std::size_t length = parts.begin(p + 1) - parts.begin(p);
      EXPECT_LE(length, c.size / parts.count + 1);
      EXPECT_GE(length, c.size / parts.count);
    }
  }
}

}  // namespace
}  // namespace quorvel::util
