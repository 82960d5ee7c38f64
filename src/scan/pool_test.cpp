/*
 * Runs WorkerPool and run_in_parallel on real threads and counts what each task did, so that a
 * lost or repeated piece shows up as a wrong number. The pool tests submit tickets, take them back
 * with take_finished and look at shared arrays afterwards. The run_in_parallel tests need no such
 * step, since the call returns only once its tasks are done.
 */
#include "scan/pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quorvel::scan {
namespace {

TEST(WorkerPoolTest, EveryTicketIsWorkedOnOnceAndComesBackOnce) {
  constexpr std::size_t k_tickets = 64;
  constexpr std::size_t k_rounds = 50;
  // Plain integers suffice: a ticket is with one worker at a time, and the pool's mutex orders its
  // write before the next round's submit and the final reads.
  std::vector<std::uint64_t> slots(k_tickets, 0);
  std::vector<std::thread::id> ran_on(k_tickets);
  WorkerPool pool(4, k_tickets, [&](std::size_t, std::size_t ticket) {
    slots[ticket] += ticket + 1;
    ran_on[ticket] = std::this_thread::get_id();
  });
  ASSERT_EQ(pool.size(), 4u);
  for (std::size_t round = 0; round < k_rounds; ++round) {
    for (std::size_t t = 0; t < k_tickets; ++t) pool.submit(t);
    std::set<std::size_t> back;
    for (std::size_t t = 0; t < k_tickets; ++t) {
      std::size_t ticket = k_tickets;
      ASSERT_TRUE(pool.take_finished(ticket, true));
      EXPECT_TRUE(back.insert(ticket).second) << "ticket " << ticket << " came back twice";
    }
    std::size_t none = 0;
    // All 64 tickets of the round are back, so a call that does not wait must find nothing.
    EXPECT_FALSE(pool.take_finished(none, false));
  }
  for (std::size_t t = 0; t < k_tickets; ++t) {
    // Ticket 3 adds 4 in each of 50 rounds, so its slot ends at 200.
    EXPECT_EQ(slots[t], (t + 1) * k_rounds);
    EXPECT_NE(ran_on[t], std::this_thread::get_id());
  }
}

TEST(WorkerPoolTest, EachWorkerKnowsItsOwnNumber) {
  constexpr std::size_t k_workers = 3;
  std::vector<std::atomic<int>> busy(k_workers);
  std::atomic<bool> shared{false};
  WorkerPool pool(k_workers, 32, [&](std::size_t worker, std::size_t) {
    // A count that was not zero before the add means another thread is inside with the same
    // number; the yield below makes such an overlap likelier.
    if (busy[worker].fetch_add(1) != 0) shared = true;
    std::this_thread::yield();
    busy[worker].fetch_sub(1);
  });
  for (std::size_t t = 0; t < 32; ++t) pool.submit(t);
  for (std::size_t t = 0; t < 32; ++t) {
    std::size_t ticket = 0;
    pool.take_finished(ticket, true);
  }
  EXPECT_FALSE(shared) << "two threads ran as the same worker at once";
}

TEST(WorkerPoolTest, AWorkersExceptionIsRethrownOnTheCallersThread) {
  struct Case {
    const char* name;
    std::function<void()> thrower;
  };
  const Case cases[] = {{"bad_alloc", [] { throw std::bad_alloc(); }},
                        {"runtime_error", [] { throw std::runtime_error("worker"); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerPool pool(2, 8, [&](std::size_t, std::size_t ticket) {
      if (ticket == 3) c.thrower();
    });
    for (std::size_t t = 0; t < 8; ++t) pool.submit(t);
    bool rethrown = false;
    try {
      // The worker stores the exception under the same lock that hands ticket 3 back, and
      // take_finished looks for it before any ticket, so one of these eight calls must throw.
      for (std::size_t t = 0; t < 8; ++t) {
        std::size_t ticket = 0;
        pool.take_finished(ticket, true);
      }
    } catch (const std::bad_alloc&) {
      rethrown = std::string_view(c.name) == "bad_alloc";
    } catch (const std::runtime_error& e) {
      rethrown = std::string_view(e.what()) == "worker";
    }
    EXPECT_TRUE(rethrown);
  }
}

TEST(WorkerPoolTest, StopsWithWorkStillQueuedAndRunsNothingTwice) {
  constexpr std::size_t k_tickets = 1000;
  std::vector<std::atomic<int>> runs(k_tickets);
  {
    WorkerPool pool(2, k_tickets,
                    [&](std::size_t, std::size_t ticket) { runs[ticket].fetch_add(1); });
    for (std::size_t t = 0; t < k_tickets; ++t) pool.submit(t);
  }
  // How many pieces ran before the pool stopped depends on timing, so zero is as good as one. The
  // block above has joined the workers by now.
  for (std::size_t t = 0; t < k_tickets; ++t) EXPECT_LE(runs[t].load(), 1) << "ticket " << t;
}

TEST(WorkerPoolTest, NoThreadsAskedForMeansNoWorkers) {
  WorkerPool pool(0, 4, [](std::size_t, std::size_t) {});
  EXPECT_EQ(pool.size(), 0u);
  std::size_t ticket = 0;
  // Must not wait: with no worker to finish anything, a waiting call would block forever.
  EXPECT_FALSE(pool.take_finished(ticket, false));
}

TEST(RunInParallelTest, RunsEveryTaskOnceAndRethrowsTheFirstFailure) {
  for (const std::size_t threads : {1u, 2u, 5u, 64u}) {
    SCOPED_TRACE(threads);
    std::vector<std::atomic<int>> runs(100);
    std::set<std::thread::id> ids;
    std::mutex ids_mutex;
    run_in_parallel(runs.size(), threads, [&](std::size_t task) {
      runs[task].fetch_add(1);
      const std::lock_guard lock(ids_mutex);
      ids.insert(std::this_thread::get_id());
    });
    for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
    // An upper bound only, since a quick thread may take several tasks and leave others none.
    EXPECT_LE(ids.size(), threads);
    if (threads == 1) {
      EXPECT_EQ(*ids.begin(), std::this_thread::get_id());
    }
    std::atomic<int> after{0};
    EXPECT_THROW(run_in_parallel(20, threads,
                                 [&](std::size_t task) {
                                   if (task == 4) throw std::bad_alloc();
                                   after.fetch_add(1);
                                 }),
                 std::bad_alloc);
    // Each task's exception is caught on its own, even on one thread, so of 20 tasks only number 4
    // goes uncounted.
    EXPECT_EQ(after.load(), 19) << "the other tasks still ran";
  }
}

TEST(RunInParallelTest, ACallFromInsideACallRunsAllItsTasks) {
  // The threads kept between calls are busy with the outer call: an inner one must not
  // wait for them.
  std::vector<std::atomic<int>> runs(8 * 8);
  run_in_parallel(8, 8, [&](std::size_t outer) {
    // Runs on the outer task's own thread; waiting for a turn here would deadlock, as the outer
    // call holds it until its tasks finish. Outer 2 with inner 3 counts in slot 19.
    run_in_parallel(8, 8, [&](std::size_t inner) { runs[outer * 8 + inner].fetch_add(1); });
  });
  for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
}

}  // namespace
}  // namespace quorvel::scan
