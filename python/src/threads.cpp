// The library's thread count from Python: every core by default, settable for the whole process.
#include "common.hpp"

#include "core/threads.hpp"

namespace vornask::python {

void bindThreads(py::module_& m) {
  // A Python program gets every core unless it asks otherwise; the results never depend on it.
  vornask::setThreads(0);
  m.def("set_threads", [](int n) { vornask::setThreads(threadCount(n)); }, py::arg("n"),
        "Sets the threads of the library's heavy routines (model density, correlation, pose "
        "matching, splines, Fourier transforms) for the whole process: n >= 1 threads, or 0 for "
        "every core (the default on import), at most 256 (ValueError beyond). Every result is the same for any count.");
  m.def("threads", []() { return vornask::threads(); },
        "The threads the library's heavy routines use (at least 1).");
}

}  // namespace vornask::python
