// Errors and argument conversions shared by the bindings.
#include "common.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vornask::python {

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
    type->attr("__module__") = "vornask";
  }
  return *type;
}

void throwOSError(const std::string& path, int err, const std::string& reason) {
  py::object error;
  if (err != 0) {
    error = py::reinterpret_steal<py::object>(
        PyObject_CallFunction(PyExc_OSError, "isO", err, std::strerror(err), py::str(path).ptr()));
    if (!error) throw py::error_already_set();
  } else {
    error = fileFormatError()("cannot read " + path + ": " + reason);
    error.attr("filename") = path;
  }
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

int openError(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  const int err = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  ::close(fd);
  return err;
}

int createError(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return errno;
  return 0;
}

namespace {

template <class T>
py::array_t<T, py::array::c_style | py::array::forcecast> points3(const py::object& obj, const char* what) {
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

py::array_t<float, py::array::c_style | py::array::forcecast> points3f(const py::object& obj, const char* what) {
  return points3<float>(obj, what);
}
py::array_t<double, py::array::c_style | py::array::forcecast> points3d(const py::object& obj, const char* what) {
  return points3<double>(obj, what);
}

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
