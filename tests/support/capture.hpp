// What a piece of test code prints to standard output.
#pragma once

#include <functional>
#include <string>

namespace vk_test {

// Runs `f` and returns what it wrote to standard output (which it does not reach).
std::string captureStdout(const std::function<void()>& f);

}  // namespace vk_test
