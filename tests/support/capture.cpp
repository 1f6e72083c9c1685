// Standard output of test code, through GoogleTest's capture.
#include "support/capture.hpp"

#include <gtest/gtest.h>

namespace vk_test {

std::string captureStdout(const std::function<void()>& f) {
  ::testing::internal::CaptureStdout();
  f();
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace vk_test
