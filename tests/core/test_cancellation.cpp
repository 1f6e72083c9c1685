// The cancellation check: run on the installing thread only, stopping threaded routines early,
// its exception reaching the caller after the workers are joined, and no effect on results.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/cancellation.hpp"
#include "core/threads.hpp"

using namespace vornask;

namespace {

struct Stop : std::runtime_error {
  Stop() : std::runtime_error("stop") {}
};

// A check that throws Stop on its n-th call, counting its calls and the threads it ran on.
struct CountingCheck {
  int throwAt;
  std::atomic<int> calls{0};
  std::atomic<bool> offThread{false};
  std::thread::id owner = std::this_thread::get_id();
  std::function<void()> fn() {
    return [this] {
      if (std::this_thread::get_id() != owner) offThread = true;
      if (++calls == throwAt) throw Stop();
    };
  }
};

// A threaded routine: a sum of per-item values over `count` items, with a look between items;
// items at or after `slowFrom` take 200 microseconds each.
uint64_t threadedSum(std::size_t count, std::size_t slowFrom, std::atomic<std::size_t>& done) {
  std::vector<uint64_t> part(count);
  detail::parallelFor(count, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) {
      checkCancelled();
      if (i >= slowFrom) std::this_thread::sleep_for(std::chrono::microseconds(200));
      part[i] = i * 2654435761u % 1000003u;
      ++done;
    }
  });
  uint64_t s = 0;
  for (uint64_t v : part) s += v;
  return s;
}

}  // namespace

TEST(Cancellation, NothingHappensWithoutACheck) {
  EXPECT_NO_THROW(checkCancelled());
  EXPECT_EQ(detail::cancellationInForce(), nullptr);
  EXPECT_FALSE(detail::runsCancelCheck());
}

TEST(Cancellation, ACancelledScopeStaysCancelled) {
  int calls = 0;
  CancellationScope scope([&] {
    if (++calls == 1) throw Stop();
  });
  EXPECT_THROW(checkCancelled(), Stop);
  EXPECT_THROW(checkCancelled(), Stop);  // the check is not asked again
  EXPECT_EQ(calls, 1);
}

TEST(Cancellation, ScopesNestAndRestoreTheOuterCheck) {
  int outer = 0, inner = 0;
  {
    CancellationScope a([&] { ++outer; });
    checkCancelled();
    {
      CancellationScope b([&] { ++inner; });
      checkCancelled();
      checkCancelled();
    }
    checkCancelled();
  }
  checkCancelled();
  EXPECT_EQ(outer, 2);
  EXPECT_EQ(inner, 2);
}

// The check stops a threaded routine on each path: thrown from the caller's own chunk, or while
// the caller waits for slow workers; then an unhooked run gives the same sum as before.
TEST(Cancellation, StopsParallelForAndLeavesItUsable) {
  setThreads(3);
  const std::size_t count = 3000;
  std::atomic<std::size_t> done{0};
  const uint64_t expected = threadedSum(count, count, done);
  struct Case {
    const char* what;
    std::size_t slowFrom;  // the caller's chunk is [0, 1000)
    int throwAt;
  };
  for (const Case c : {Case{"in the caller's chunk", 0, 50}, Case{"while the caller waits", 1000, 1005}}) {
    CountingCheck check{c.throwAt};
    done = 0;
    {
      CancellationScope scope(check.fn());
      EXPECT_THROW(threadedSum(count, c.slowFrom, done), Stop) << c.what;
    }
    EXPECT_EQ(check.calls.load(), c.throwAt) << c.what;
    EXPECT_FALSE(check.offThread.load()) << c.what;
    // Every slow item costs 200 us: the workers stopped long before their 2000 items.
    EXPECT_LT(done.load(), count - 500) << c.what;
    done = 0;
    EXPECT_EQ(threadedSum(count, count, done), expected) << c.what;
    EXPECT_EQ(done.load(), count) << c.what;
  }
  // A check that never throws changes nothing.
  CountingCheck quiet{-1};
  {
    CancellationScope scope(quiet.fn());
    done = 0;
    EXPECT_EQ(threadedSum(count, count, done), expected);
  }
  EXPECT_GT(quiet.calls.load(), 0);
  setThreads(1);
}

TEST(Cancellation, StopsTheOrderedPipelineWhileItWaits) {
  for (int threads : {1, 3}) {
    CountingCheck check{5};
    std::atomic<std::size_t> produced{0};
    std::vector<std::size_t> consumed;
    {
      CancellationScope scope(check.fn());
      EXPECT_THROW(detail::orderedPipeline(
                       200, threads, 8,
                       [&](std::size_t, std::size_t) {
                         checkCancelled();
                         std::this_thread::sleep_for(std::chrono::milliseconds(2));
                         ++produced;
                       },
                       [&](std::size_t i) {
                         consumed.push_back(i);
                         return true;
                       }),
                   Stop)
          << threads;
    }
    EXPECT_FALSE(check.offThread.load());
    EXPECT_LT(produced.load(), 50u) << threads;
    for (std::size_t k = 0; k < consumed.size(); ++k) EXPECT_EQ(consumed[k], k);
    // And the pipeline runs to its end afterwards.
    std::size_t after = 0;
    detail::orderedPipeline(
        20, threads, 8, [&](std::size_t, std::size_t) { checkCancelled(); },
        [&](std::size_t i) {
          EXPECT_EQ(i, after++);
          return true;
        });
    EXPECT_EQ(after, 20u);
  }
}

// A worker that reports Cancelled first does not hide the check's own exception.
TEST(Cancellation, TheCheckExceptionWinsOverAWorkersCancelled) {
  std::exception_ptr kept;
  detail::keepFirstError(kept, std::make_exception_ptr(Cancelled()));
  detail::keepFirstError(kept, std::make_exception_ptr(Stop()));
  detail::keepFirstError(kept, std::make_exception_ptr(std::logic_error("later")));
  EXPECT_THROW(std::rethrow_exception(kept), Stop);
}
