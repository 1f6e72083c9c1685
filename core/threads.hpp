// The library's thread count, and the static work split its threaded routines use.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "cancellation.hpp"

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
// after every thread has finished. The workers share the caller's cancellation (see
// cancellation.hpp); a caller that installed a check keeps running it while it waits for them.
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
  std::mutex m;
  std::condition_variable finished;
  std::size_t running = workers - 1;
  auto run = [&](std::size_t w) {
    const std::size_t begin = count * w / workers, end = count * (w + 1) / workers;
    try {
      if (begin < end) body(begin, end);
    } catch (...) {
      errors[w] = std::current_exception();
    }
  };
  CancelState* cancel = cancellationInForce();
  for (std::size_t w = 1; w < workers; ++w)
    pool.emplace_back([&, cancel, w] {
      WorkerCancellation inherit(cancel);
      run(w);
      std::lock_guard<std::mutex> lock(m);
      if (--running == 0) finished.notify_one();
    });
  run(0);
  if (!errors[0] && runsCancelCheck()) {
    try {
      std::unique_lock<std::mutex> lock(m);
      while (!finished.wait_for(lock, std::chrono::milliseconds(10), [&] { return running == 0; })) {
        lock.unlock();
        checkCancelled();
        lock.lock();
      }
    } catch (...) {
      for (auto& t : pool) t.join();
      throw;
    }
  }
  for (auto& t : pool) t.join();
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

// Calls produce(i, worker) for every i in [0, count) on up to `threads` worker threads (worker in
// [0, threads)), never more than `window` items ahead of the consumer, and consume(i) on the
// calling thread in index order once item i is produced: work done on many threads, handed on
// in order (results kept in argument order, rows written in row order). consume returning false
// ends the run: no later item is consumed, and items already under way are finished and dropped.
// With one thread (or one item) everything runs on the calling thread, produce(i) then
// consume(i). An exception thrown by produce(i) is rethrown here at item i's turn, after every
// worker has stopped; one thrown by consume stops the workers too.
template <class Produce, class Consume>
void orderedPipeline(std::size_t count, int threads, std::size_t window, Produce&& produce, Consume&& consume) {
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), count);
  if (workers <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      checkCancelled();
      produce(i, std::size_t(0));
      if (!consume(i)) return;
    }
    return;
  }
  window = std::max(window, workers);
  std::mutex m;
  std::condition_variable wantWork, itemDone;
  std::size_t next = 0, consumed = 0;
  bool stop = false;
  std::vector<unsigned char> ready(window, 0);
  std::vector<std::exception_ptr> errors(window);
  CancelState* cancel = cancellationInForce();
  const bool checking = runsCancelCheck();
  const auto work = [&, cancel](std::size_t w) {
    WorkerCancellation inherit(cancel);
    for (;;) {
      std::size_t i;
      {
        std::unique_lock<std::mutex> lock(m);
        wantWork.wait(lock, [&] { return stop || next >= count || next < consumed + window; });
        if (stop || next >= count) return;
        i = next++;
      }
      std::exception_ptr error;
      try {
        produce(i, w);
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(m);
        ready[i % window] = 1;
        errors[i % window] = error;
      }
      itemDone.notify_one();
    }
  };
  std::vector<std::thread> pool;
  const auto halt = [&] {
    {
      std::lock_guard<std::mutex> lock(m);
      stop = true;
    }
    wantWork.notify_all();
    for (std::thread& t : pool) t.join();
    pool.clear();
  };
  // Fewer threads than asked for when the system gives no more; none at all runs on the caller.
  for (std::size_t w = 0; w < workers; ++w) {
    try {
      pool.emplace_back(work, w);
    } catch (const std::system_error&) {
      break;
    }
  }
  if (pool.empty()) {
    for (std::size_t i = 0; i < count; ++i) {
      checkCancelled();
      produce(i, std::size_t(0));
      if (!consume(i)) return;
    }
    return;
  }
  try {
    for (std::size_t i = 0; i < count; ++i) {
      std::exception_ptr error;
      {
        std::unique_lock<std::mutex> lock(m);
        const auto isReady = [&] { return ready[i % window] != 0; };
        if (checking) {
          // A caller with a cancellation check keeps looking while the workers produce.
          while (!itemDone.wait_for(lock, std::chrono::milliseconds(10), isReady)) {
            lock.unlock();
            checkCancelled();
            lock.lock();
          }
        } else {
          itemDone.wait(lock, isReady);
        }
        ready[i % window] = 0;
        error = std::move(errors[i % window]);
        errors[i % window] = nullptr;
      }
      if (error) std::rethrow_exception(error);
      checkCancelled();
      const bool go = consume(i);
      {
        std::lock_guard<std::mutex> lock(m);
        consumed = i + 1;
        if (!go) stop = true;
      }
      wantWork.notify_all();
      if (!go) break;
    }
  } catch (...) {
    halt();
    throw;
  }
  halt();
}

}  // namespace detail
}  // namespace vornask
