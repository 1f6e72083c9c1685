// The message sink: default printing unchanged, custom routing by level and line, restoring.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/messages.hpp"

using namespace vornask;

namespace {

// Collects every line a sink is given, with its level, in call order; the sink keeps `this`, so
// the Captured must outlive its installation.
struct Captured {
  std::vector<std::pair<MessageLevel, std::string>> lines;
  MessageSink sink() {
    return [this](MessageLevel level, const std::string& line) { lines.emplace_back(level, line); };
  }
};

}  // namespace

TEST(MessageSink, DefaultPrintsTheExactBytesOnTheirStream) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  detail::Message(MessageLevel::info) << "Resizing " << 10 << "x" << 2.5f << '\n';
  detail::emitMessage(MessageLevel::progress, "\rrho_calc 3 of ");
  detail::emitMessage(MessageLevel::error, "Row allocation failed\n", detail::Channel::err);
  detail::emitFormatted(MessageLevel::warning, "wrong %d for n\n", 7);
  // Flushing pushes any buffered stdout bytes into the capture before it is read.
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Resizing 10x2.5\n\rrho_calc 3 of wrong 7 for n\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Row allocation failed\n");
}

TEST(MessageSink, CustomSinkGetsLinesWithLevelsAndNothingIsPrinted) {
  Captured got;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(setMessageSink(got.sink()));
  // A custom sink gets one call per line: text is split at each newline, which is dropped, a
  // leading carriage return is removed, and a lone newline gives no call.
  detail::emitMessage(MessageLevel::info, " new extent: 4 x 4 x 4\n   new grid: 8 x 8 x 8\n");
  detail::emitMessage(MessageLevel::progress, "\rrho_calc 1 of ");
  detail::emitMessage(MessageLevel::progress, "\n");
  detail::emitMessage(MessageLevel::error, "Row allocation failed\n", detail::Channel::err);
  // The 300-character line checks that long formatted text reaches the sink whole.
  detail::emitFormatted(MessageLevel::warning, "%s %d\n", std::string(300, 'x').c_str(), 5);
  EXPECT_TRUE(setMessageSink(nullptr));  // back to the default
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  const std::vector<std::pair<MessageLevel, std::string>> want = {
      {MessageLevel::info, " new extent: 4 x 4 x 4"},
      {MessageLevel::info, "   new grid: 8 x 8 x 8"},
      {MessageLevel::progress, "rho_calc 1 of "},
      {MessageLevel::error, "Row allocation failed"},
      {MessageLevel::warning, std::string(300, 'x') + " 5"}};
  EXPECT_EQ(got.lines, want);
}

TEST(MessageSink, SilentSinkAndConcurrentSenders) {
  int count = 0;
  // The counter is a plain int, so this relies on sink calls being serialised; 4 threads of 1000
  // messages must give exactly 4000 calls.
  setMessageSink([&count](MessageLevel, const std::string&) { ++count; });  // serialised calls
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 1000; ++i) detail::Message(MessageLevel::progress) << "item " << i << '\n';
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(count, 4000);
  // The silent sink drops even errors, so nothing reaches stdout.
  setMessageSink(silentMessageSink());
  testing::internal::CaptureStdout();
  detail::emitMessage(MessageLevel::error, "dropped\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Resetting with nullptr brings back the default for the tests that follow.
  setMessageSink(nullptr);
}
