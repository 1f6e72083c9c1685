// Shared pieces of the Python bindings: message routing, call guards, errors and numpy helpers.
#pragma once

#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "arrays/farray.hpp"
#include "core/cancellation.hpp"

namespace vornask::python {

namespace py = pybind11;

// ---- messages (messages.cpp) ----

// Routes the library's messages to a queue that is handed to the Python logger "vornask" (error,
// warning, info, and progress as debug) whenever a bound call returns. The sink itself never
// touches Python, so it is safe from threads that do not hold the interpreter lock.
void installMessageSink();
// Passes the queued messages to the logger; needs the interpreter lock.
void flushMessages();
// Reads the logger's level again, so that progress lines are only queued when debug is on.
void refreshLogLevel();

// Collects the error messages the library emits on this thread while it lives, so that a failed
// call can give the library's own reason.
class ErrorCapture {
 public:
  ErrorCapture();
  ~ErrorCapture();
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;
  void add(const std::string& line);
  // The last error line, or `fallback` when there was none.
  std::string reason(const std::string& fallback) const;

 private:
  ErrorCapture* outer_;
  std::string last_;
};

// A long library call: the interpreter lock released, and Ctrl-C looked for between the library's
// blocks of work (checkInterrupt as its cancellation check, at most every few milliseconds), so
// that KeyboardInterrupt ends the call within a fraction of a second. Made where the lock is
// held, as py::gil_scoped_release; only a call on Python's main thread (the one that handles
// signals) installs the check.
class LongCall {
 public:
  LongCall();

 private:
  CancellationScope interrupt_;
  py::gil_scoped_release release_;
};

// Call guards: messages are flushed when a bound function returns (also by an exception), and
// the long calls run as a LongCall.
struct FlushMessages {
  FlushMessages() { refreshLogLevel(); }
  ~FlushMessages() { flushMessages(); }
};
using Quick = py::call_guard<FlushMessages>;
using Long = py::call_guard<FlushMessages, LongCall>;

// ---- paths ----

// A file name as the system takes it: the bytes of a str (encoded as os.fsencode does, so
// surrogate-escaped names give back their original bytes), of bytes, or of an os.PathLike such
// as pathlib.Path. Every binding that takes a file name takes it as a FilePath.
struct FilePath {
  std::string bytes;
  const char* c_str() const { return bytes.c_str(); }
  operator const std::string&() const { return bytes; }
};

// The bytes of each path.
std::vector<std::string> pathBytes(const std::vector<FilePath>& paths);

// A file name for Python: decoded as os.fsdecode does (bytes that are not UTF-8 surrogate-escaped).
py::str pathText(const std::string& path);

// ---- arguments ----

// A threads= argument: 0 (every core) to 256, the cap of the library's work split; ValueError
// otherwise. Returns the count to use (0 becomes the number of cores).
int threadCount(int n);

// ---- Ctrl-C ----

// A look for Ctrl-C (and any other signal with a Python handler) between blocks of a long call:
// on the thread that made the call, with or without the interpreter lock held. A handler that
// raises (KeyboardInterrupt for SIGINT) makes this throw py::error_already_set, which unwinds the
// call and reaches Python as that exception.
void checkInterrupt();

// ---- errors ----

// OSError(errno, strerror(errno), path) (so FileNotFoundError and the like) when `err` is set,
// otherwise OSError("cannot read PATH: REASON") with its filename attribute set.
[[noreturn]] void throwOSError(const std::string& path, int err, const std::string& reason);
// OSError(errno, "cannot write PATH: REASON", path) for a failed write; the errno is the one
// the reason names (EIO when it names none), so callers can tell a full disk from a missing folder.
[[noreturn]] void throwWriteError(const std::string& path, int err, const std::string& reason);
// vornask.FileFormatError, the OSError of a file that holds nothing readable.
py::object& fileFormatError();
// errno of opening `path` for reading (0 when it opens and is not a directory).
int openError(const std::string& path);
// Same for writing: whether the file can be created or replaced (the directory exists and is
// writable); 0 when it can.
int createError(const std::string& path);

// ---- numpy ----

// A numpy array that owns a moved-in container: no copy of the data.
template <class T, class Holder>
py::array_t<T> adoptArray(Holder&& holder, T* (*data)(Holder&), std::vector<py::ssize_t> shape) {
  auto* owned = new Holder(std::forward<Holder>(holder));
  py::capsule base(owned, [](void* p) { delete static_cast<Holder*>(p); });
  return py::array_t<T>(shape, data(*owned), base);
}

// A float vector as a new numpy array of the given shape, without copying.
inline py::array_t<float> adoptFloats(std::vector<float>&& v, std::vector<py::ssize_t> shape) {
  return adoptArray<float, std::vector<float>>(std::move(v), [](std::vector<float>& h) { return h.data(); },
                                               std::move(shape));
}

// An FArray3D as a C-order numpy array of shape (u3, u2, u1), without copying.
template <class T>
py::array_t<T> adoptGrid(FArray3D<T>&& grid) {
  const std::vector<py::ssize_t> shape = {grid.u3(), grid.u2(), grid.u1()};
  return adoptArray<T, FArray3D<T>>(std::move(grid), [](FArray3D<T>& h) { return h.data(); }, shape);
}

// An (N, 3) float32 C-contiguous array (converted when needed); ValueError for other shapes, and
// TypeError for arrays whose values are not real numbers (complex, object, datetime, strings).
py::array_t<float, py::array::c_style | py::array::forcecast> points3f(const py::object& obj, const char* what);
py::array_t<double, py::array::c_style | py::array::forcecast> points3d(const py::object& obj, const char* what);

// A sequence of three numbers; ValueError otherwise.
std::vector<float> three(const py::object& obj, const char* what);

// Registration of each part of the module.
void bindStructure(py::module_& m);
void bindDensity(py::module_& m);
void bindTransforms(py::module_& m);
void bindSpline(py::module_& m);
void bindBackbone(py::module_& m);
void bindChemistry(py::module_& m);
void bindRmsd(py::module_& m);
void bindCompare(py::module_& m);
void bindDistributed(py::module_& m);
void bindMessages(py::module_& m);
void bindThreads(py::module_& m);

}  // namespace vornask::python

namespace pybind11::detail {

// str, bytes and os.PathLike to FilePath through PyUnicode_FSConverter (os.fsencode's rules).
template <>
struct type_caster<vornask::python::FilePath> {
  PYBIND11_TYPE_CASTER(vornask::python::FilePath, const_name("os.PathLike"));
  bool load(handle src, bool) {
    if (!src) return false;
    PyObject* bytes = nullptr;
    if (!PyUnicode_FSConverter(src.ptr(), &bytes)) {
      PyErr_Clear();
      return false;
    }
    value.bytes.assign(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return true;
  }
  static handle cast(const vornask::python::FilePath& p, return_value_policy, handle) {
    return vornask::python::pathText(p.bytes).release();
  }
};

}  // namespace pybind11::detail
