// The per-thread cancellation check and the flag its worker threads share.
#include "cancellation.hpp"

#include <utility>

namespace vornask {
namespace detail {

struct CancelState {
  std::function<void()> check;
  std::atomic<bool> cancelled{false};
  std::exception_ptr error;  // what the check threw; set before `cancelled`, by the owner only
};

namespace {
// The cancellation in force on this thread, and whether this thread installed it.
thread_local CancelState* tCurrent = nullptr;
thread_local bool tOwned = false;
}  // namespace

CancelState* cancellationInForce() { return tCurrent; }

bool runsCancelCheck() { return tCurrent != nullptr && tOwned; }

bool cancelled(const CancelState* state) {
  return state != nullptr && state->cancelled.load(std::memory_order_relaxed);
}

void keepFirstError(std::exception_ptr& kept, std::exception_ptr error) {
  if (!error) return;
  if (kept) {
    try {
      std::rethrow_exception(kept);
    } catch (const Cancelled&) {
    } catch (...) {
      return;
    }
  }
  kept = std::move(error);
}

WorkerCancellation::WorkerCancellation(CancelState* state) : outer_(tCurrent), outerOwned_(tOwned) {
  if (state == nullptr) return;
  tCurrent = state;
  tOwned = false;
}

WorkerCancellation::~WorkerCancellation() {
  tCurrent = outer_;
  tOwned = outerOwned_;
}

}  // namespace detail

CancellationScope::CancellationScope(std::function<void()> check)
    : state_(new detail::CancelState), outer_(detail::tCurrent), outerOwned_(detail::tOwned) {
  state_->check = std::move(check);
  detail::tCurrent = state_;
  detail::tOwned = true;
}

CancellationScope::~CancellationScope() {
  detail::tCurrent = outer_;
  detail::tOwned = outerOwned_;
  delete state_;
}

void checkCancelled() {
  detail::CancelState* s = detail::tCurrent;
  if (s == nullptr) return;
  if (!detail::tOwned) {
    if (s->cancelled.load(std::memory_order_relaxed)) throw Cancelled();
    return;
  }
  if (s->error) std::rethrow_exception(s->error);  // a cancelled scope stays cancelled
  if (!s->check) return;
  try {
    s->check();
  } catch (...) {
    s->error = std::current_exception();
    s->cancelled.store(true, std::memory_order_relaxed);
    throw;
  }
}

}  // namespace vornask
