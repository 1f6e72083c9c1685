// The library's thread count, and the static work split its threaded routines use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace vornask {

// Number of threads the library's heavy routines may use. 1 (the default) runs everything on
// the calling thread; 0 or a negative value means every core of the machine. Results never
// depend on this setting: work is split so that each sum is added in the same order as with
// one thread.
void setThreads(int n);

// The thread count in force (at least 1).
int threads();

// The number of cores of the machine (at least 1).
int hardwareThreads();

namespace detail {

// Calls body(begin, end) on contiguous, ordered chunks that cover [0, count) exactly once,
// using up to `threads()` threads (never more threads than chunks of at least `grain` items).
// The calling thread takes the first chunk. An exception thrown by a chunk is rethrown here
// after every thread has finished.
template <class Body>
void parallelFor(std::size_t count, Body&& body, std::size_t grain = 1) {
  if (count == 0) return;
  const std::size_t g = std::max<std::size_t>(grain, 1);
  std::size_t workers = static_cast<std::size_t>(threads());
  workers = std::min(workers, (count + g - 1) / g);
  if (workers <= 1) {
    body(std::size_t(0), count);
    return;
  }
  std::vector<std::exception_ptr> errors(workers);
  std::vector<std::thread> pool;
  pool.reserve(workers - 1);
  auto run = [&](std::size_t w) {
    const std::size_t begin = count * w / workers, end = count * (w + 1) / workers;
    try {
      if (begin < end) body(begin, end);
    } catch (...) {
      errors[w] = std::current_exception();
    }
  };
  for (std::size_t w = 1; w < workers; ++w) pool.emplace_back(run, w);
  run(0);
  for (auto& t : pool) t.join();
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace detail
}  // namespace vornask
