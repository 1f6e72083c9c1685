// The process-wide thread count of the library's heavy routines.
#include "threads.hpp"

#include <atomic>

namespace vornask {
namespace {
std::atomic<int> gThreads{1};
}  // namespace

int hardwareThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

void setThreads(int n) { gThreads.store(n <= 0 ? hardwareThreads() : n, std::memory_order_relaxed); }

int threads() { return gThreads.load(std::memory_order_relaxed); }

}  // namespace vornask
