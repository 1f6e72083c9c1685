// The thread setting and the ordered static split of parallelFor.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "core/threads.hpp"

using namespace vornask;

TEST(Threads, SettingAndChunksCoverEveryIndexOnce) {
  EXPECT_EQ(threads(), 1);
  setThreads(0);
  EXPECT_EQ(threads(), hardwareThreads());
  for (int n : {1, 2, 3, 7}) {
    setThreads(n);
    for (std::size_t count : {std::size_t(1), std::size_t(5), std::size_t(1000)}) {
      std::vector<std::atomic<int>> hits(count);
      std::atomic<int> calls{0};
      detail::parallelFor(count, [&](std::size_t b, std::size_t e) {
        ++calls;
        for (std::size_t i = b; i < e; ++i) ++hits[i];
      });
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(hits[i].load(), 1) << n << " " << count;
      EXPECT_LE(calls.load(), n);
    }
  }
  setThreads(1);
}

TEST(Threads, GrainLimitsWorkersAndExceptionsReachTheCaller) {
  setThreads(4);
  std::atomic<int> calls{0};
  detail::parallelFor(10, [&](std::size_t, std::size_t) { ++calls; }, 8);
  EXPECT_EQ(calls.load(), 2);
  EXPECT_THROW(detail::parallelFor(100,
                                   [](std::size_t b, std::size_t) {
                                     if (b > 0) throw std::runtime_error("chunk");
                                   }),
               std::runtime_error);
  setThreads(1);
}
