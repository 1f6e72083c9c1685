// Cancelling long library calls: a check the caller installs, run by the library between blocks of work.
#pragma once

#include <atomic>
#include <exception>
#include <functional>

namespace vornask {

namespace detail {
struct CancelState;
}  // namespace detail

// Installs `check` on the calling thread while the scope lives. The library's long routines call
// it between blocks of work (every few milliseconds, never per atom), on this thread only; an
// exception it throws abandons the routine and reaches the caller once every worker thread of
// the routine has stopped. Worker threads never run the check: they see the call marked
// cancelled and stop at their next block. Once the check has thrown, the scope stays cancelled:
// every later look in it throws the same exception again. Scopes nest (the innermost check is in
// force); with no scope the library's checks do nothing. A check never changes a result: it only
// decides whether the call goes on.
class CancellationScope {
 public:
  explicit CancellationScope(std::function<void()> check);
  ~CancellationScope();
  CancellationScope(const CancellationScope&) = delete;
  CancellationScope& operator=(const CancellationScope&) = delete;

 private:
  detail::CancelState* state_;
  detail::CancelState* outer_;
  bool outerOwned_;
};

// What a worker thread throws at its next check once the call it works for was cancelled; the
// routine hands the check's own exception to the caller, not this one.
struct Cancelled : std::exception {
  const char* what() const noexcept override { return "the call was cancelled"; }
};

// Called by long routines between blocks of work: runs the installed check on the thread that
// installed it, and throws Cancelled on a worker thread of a cancelled call. Does nothing when no
// check is in force.
void checkCancelled();

namespace detail {

// The cancellation in force on this thread (null when none), to hand to worker threads.
CancelState* cancellationInForce();
// Whether this thread installed the cancellation in force (and so runs its check).
bool runsCancelCheck();
// Whether the call `state` belongs to was cancelled (false for null).
bool cancelled(const CancelState* state);

// Keeps the first error of a threaded routine in `kept`; a Cancelled kept so far gives way to any
// other error (the check's own exception, thrown on the caller, may come in after a worker's).
void keepFirstError(std::exception_ptr& kept, std::exception_ptr error);

// Makes `state` the cancellation of a worker thread while it lives: checkCancelled there throws
// Cancelled once the owner's check has thrown. A null state changes nothing.
class WorkerCancellation {
 public:
  explicit WorkerCancellation(CancelState* state);
  ~WorkerCancellation();
  WorkerCancellation(const WorkerCancellation&) = delete;
  WorkerCancellation& operator=(const WorkerCancellation&) = delete;

 private:
  CancelState* outer_;
  bool outerOwned_;
};

}  // namespace detail
}  // namespace vornask
