// The thread setting, the ordered static split of parallelFor and the ordered pipeline.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/messages.hpp"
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

// The ordered pipeline: items produced on several threads are consumed on the caller in index
// order, never more than the window ahead; a consumer's false stops it; a producer's exception
// reaches the caller at that item's turn. Messages captured per item replay in item order.
TEST(Threads, OrderedPipelineConsumesInOrderWithinTheWindow) {
  for (int workers : {1, 2, 3, 8}) {
    for (std::size_t window : {std::size_t(1), std::size_t(4)}) {
      const std::size_t count = 200;
      std::vector<int> produced(count, 0);
      std::vector<detail::CapturedMessages> said(count);
      std::vector<std::string> lines;
      const MessageSink previous = setMessageSink([&](MessageLevel, const std::string& line) { lines.push_back(line); });
      std::atomic<std::size_t> consumed{0}, worstLead{0};
      std::vector<std::size_t> order;
      detail::orderedPipeline(
          count, workers, window,
          [&](std::size_t i, std::size_t w) {
            ASSERT_LT(w, (std::size_t)workers);
            const std::size_t lead = i - std::min(i, consumed.load());
            for (std::size_t seen = worstLead.load(); lead > seen && !worstLead.compare_exchange_weak(seen, lead);) {
            }
            // Later items finish first now and then, so order comes from the pipeline, not luck.
            if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            detail::CaptureMessages capture(said[i]);
            detail::emitMessage(MessageLevel::warning, "item " + std::to_string(i) + "\n");
            produced[i] = (int)i * 3;
          },
          [&](std::size_t i) {
            EXPECT_EQ(produced[i], (int)i * 3);
            said[i].replay();
            order.push_back(i);
            consumed = i + 1;
            return true;
          });
      setMessageSink(previous);
      ASSERT_EQ(order.size(), count);
      ASSERT_EQ(lines.size(), count);
      for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(lines[i], "item " + std::to_string(i));
      }
      EXPECT_LE(worstLead.load(), std::max(window, (std::size_t)workers)) << workers << " " << window;
    }
  }
}

TEST(Threads, OrderedPipelineStopsAndRethrows) {
  for (int workers : {1, 3}) {
    std::atomic<std::size_t> made{0};
    std::size_t last = 0;
    detail::orderedPipeline(
        1000, workers, 6, [&](std::size_t, std::size_t) { ++made; },
        [&](std::size_t i) {
          last = i;
          return i < 10;
        });
    EXPECT_EQ(last, 10u);
    EXPECT_LE(made.load(), 10u + 1 + 6 + (std::size_t)workers);  // nothing far past the stop
    std::vector<std::size_t> seen;
    EXPECT_THROW(detail::orderedPipeline(
                     50, workers, 4,
                     [&](std::size_t i, std::size_t) {
                       if (i == 20) throw std::runtime_error("item 20");
                     },
                     [&](std::size_t i) {
                       seen.push_back(i);
                       return true;
                     }),
                 std::runtime_error);
    EXPECT_EQ(seen.size(), 20u);  // every item before the failing one, in order
  }
}
