// Errors and argument conversions shared by the bindings.
#include "common.hpp"

#include "core/utf8.hpp"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <functional>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vornask::python {

// Builds the class on the first call only, by running its definition in a fresh dict with the
// current globals, and keeps it behind a pointer that is never deleted, so no destructor has to
// touch Python at process exit. The first call needs the interpreter lock.
py::object& fileFormatError() {
  static py::object* type = nullptr;
  if (!type) {
    // An OSError whose text is the whole reason: OSError's own text would read "[Errno None]".
    py::dict scope;
    py::exec(R"(
class FileFormatError(OSError):
    """A file that could be opened but holds no structure or map the library can read."""

    def __str__(self):
        return self.args[0] if self.args else ""
)",
             py::globals(), scope);
    type = new py::object(scope["FileFormatError"]);
    // Without this the class would name the module whose globals ran the definition, not vornask,
    // in its repr and in tracebacks.
    type->attr("__module__") = "vornask";
  }
  return *type;
}

// PyGILState_Check is nonzero when this thread already holds the lock, so the lock is taken only
// when a LongCall has released it. PyErr_CheckSignals runs pending Python handlers and returns -1
// with the exception set when one raises; error_already_set carries that exception out.
void checkInterrupt() {
  if (PyGILState_Check()) {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    return;
  }
  py::gil_scoped_acquire acquire;
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

namespace {

// Looks at most this often: each look takes the interpreter lock.
constexpr std::chrono::milliseconds kInterruptInterval(5);

// The check a LongCall installs: none off the main thread, where Python runs no signal handler.
std::function<void()> interruptCheck() {
  // Read once, on the first call. That call comes from LongCall's constructor before the lock is
  // released, so the import runs with the lock held.
  static const unsigned long mainThread =
      py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  if (PyThread_get_thread_ident() != mainThread) return {};
  // The lambda keeps its own time of last look, starting when the check is made, so the first look
  // comes at least 5 ms in. Looks asked for at 2 ms and 4 ms return at once; the one at 6 ms
  // checks and moves the mark to 6 ms.
  return [last = std::chrono::steady_clock::now()]() mutable {
    const auto now = std::chrono::steady_clock::now();
    if (now - last < kInterruptInterval) return;
    last = now;
    checkInterrupt();
  };
}

}  // namespace

// interrupt_ is declared before release_, so the check is built while the lock is still held.
// Destruction runs in reverse: the lock is taken back before the check is dropped.
LongCall::LongCall() : interrupt_(interruptCheck()) {}

// Example: 8 gives 8, 0 gives the core count, and -1 or 300 raise. hardware_concurrency may report
// 0 when it cannot tell, so the max keeps the count at 1 or more.
int threadCount(int n) {
  if (n < 0 || n > 256)
    throw py::value_error("threads must be 0 (every core) to 256, not " + std::to_string(n));
  return n > 0 ? n : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::vector<std::string> pathBytes(const std::vector<FilePath>& paths) {
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const FilePath& p : paths) out.push_back(p.bytes);
  return out;
}

py::str pathText(const std::string& path) {
  // The reverse of the FilePath caster, so a name taken from Python decodes back to the same str.
  // The call returns a new reference, which reinterpret_steal takes over, or null with the Python
  // error set.
  PyObject* text = PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size()));
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

namespace {

// A message for Python: the library's text may hold a file name that is not UTF-8.
py::str messageText(const std::string& text) { return py::str(toValidUtf8(text)); }

// The errno whose text ends `reason` ("cannot write x: No space left on device"), or 0.
int errnoNamedBy(const std::string& reason) {
  // Tries errno values 1 to 199 in turn and returns the lowest whose text ends the reason. Values
  // whose text is empty or starts with "Unknown error" are skipped, so such generic text never
  // names an errno.
  for (int e = 1; e < 200; ++e) {
    const std::string text = std::strerror(e);
    if (text.empty() || text.compare(0, 13, "Unknown error") == 0) continue;
    if (reason.size() >= text.size() && reason.compare(reason.size() - text.size(), text.size(), text) == 0) return e;
  }
  return 0;
}

}  // namespace

void throwWriteError(const std::string& path, int err, const std::string& reason) {
  // The errno comes from the caller, else from the reason's last words, else EIO, so the exception
  // always carries a nonzero errno.
  if (err == 0) err = errnoNamedBy(reason);
  if (err == 0) err = EIO;
  const std::string prefix = "cannot write " + path;
  // A reason that already starts with "cannot write PATH" is kept whole, and an empty one becomes
  // the errno's text. Example: path out.mrc, err ENOSPC and an empty reason give "cannot write
  // out.mrc: No space left on device"; the reason "bad header" gives "cannot write out.mrc: bad
  // header".
  const std::string text = reason.compare(0, prefix.size(), prefix) == 0 ? reason
                           : reason.empty() ? prefix + ": " + std::strerror(err)
                                            : prefix + ": " + reason;
  // OSError called with an errno returns the matching subclass, such as FileNotFoundError for
  // ENOENT or PermissionError for EACCES. That is why the error is raised under Py_TYPE of the
  // object and not under OSError itself.
  py::object error = py::reinterpret_steal<py::object>(
      PyObject_CallFunction(PyExc_OSError, "iOO", err, messageText(text).ptr(), pathText(path).ptr()));
  if (!error) throw py::error_already_set();
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

void throwOSError(const std::string& path, int err, const std::string& reason) {
  py::object error;
  // With an errno the reason is not used: the exception is the errno's OSError subclass with
  // strerror's text. Without one it is FileFormatError, whose constructor gets only the message,
  // so filename is set afterwards.
  if (err != 0) {
    error = py::reinterpret_steal<py::object>(
        PyObject_CallFunction(PyExc_OSError, "isO", err, std::strerror(err), pathText(path).ptr()));
    if (!error) throw py::error_already_set();
  } else {
    error = fileFormatError()(messageText("cannot read " + path + ": " + reason));
    error.attr("filename") = pathText(path);
  }
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

// A trial open that is closed again at once, returning open's errno when it fails. O_RDONLY opens
// a directory without error, so fstat turns that case into EISDIR. O_CLOEXEC keeps the short-lived
// descriptor out of any child process started meanwhile.
int openError(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  const int err = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  ::close(fd);
  return err;
}

// A path that names an existing directory gives EISDIR. Otherwise the parent folder needs write
// and search permission: out.mrc checks ".", /out.mrc checks "/", and maps/out.mrc checks "maps".
// The errno from access is returned, ENOENT for a missing folder and EACCES for one without
// permission.
int createError(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return errno;
  return 0;
}

namespace {

// First a plain conversion to any dtype, only to read its kind. Bool, signed, unsigned and float
// (b, i, u, f) pass; complex, object, datetime or strings raise TypeError before forcecast could
// convert them. Input that is not array-like fails both conversions and ends as ValueError. A
// single point of shape (3,) is taken as (1, 3), (0, 3) passes as an empty set, and (4, 2) raises
// "must have shape (N, 3), not (4, 2)".
template <class T>
py::array_t<T, py::array::c_style | py::array::forcecast> points3(const py::object& obj, const char* what) {
  // A cast would drop an imaginary part or turn dates and objects into numbers without a word.
  const py::array given = py::array::ensure(obj);
  // ensure leaves a Python error set when it fails; clearing it lets the typed conversion below
  // start clean.
  if (!given) PyErr_Clear();
  if (given && std::string("biuf").find(given.dtype().kind()) == std::string::npos)
    throw py::type_error(std::string(what) + " must hold real numbers, not values of dtype " +
                         py::str(given.dtype()).cast<std::string>());
  auto a = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(obj);
  if (!a) {
    PyErr_Clear();
    throw py::value_error(std::string(what) + " must be an (N, 3) array of numbers");
  }
  if (a.ndim() == 1 && a.shape(0) == 3) a = a.reshape({py::ssize_t(1), py::ssize_t(3)});
  if (a.ndim() != 2 || a.shape(1) != 3)
    throw py::value_error(std::string(what) + " must have shape (N, 3), not " +
                          py::str(py::tuple(py::cast(std::vector<py::ssize_t>(a.shape(), a.shape() + a.ndim()))))
                              .cast<std::string>());
  return a;
}

}  // namespace

// Float and double entry points; the template itself stays local to this file.
py::array_t<float, py::array::c_style | py::array::forcecast> points3f(const py::object& obj, const char* what) {
  return points3<float>(obj, what);
}
py::array_t<double, py::array::c_style | py::array::forcecast> points3d(const py::object& obj, const char* what) {
  return points3<double>(obj, what);
}

// A cast failure and a wrong length raise the same ValueError, so (1, 2) and a non-sequence both
// read "must be three numbers".
std::vector<float> three(const py::object& obj, const char* what) {
  std::vector<float> v;
  try {
    v = obj.cast<std::vector<float>>();
  } catch (py::cast_error&) {
    throw py::value_error(std::string(what) + " must be three numbers");
  }
  if (v.size() != 3) throw py::value_error(std::string(what) + " must be three numbers");
  return v;
}

}  // namespace vornask::python
