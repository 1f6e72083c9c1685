// Fourier transforms of numpy arrays through the library's grid transforms.
#include <complex>
#include <cstring>

#include "common.hpp"
#include "transforms/fourier.hpp"

namespace vornask::python {

namespace {

using cplx = std::complex<double>;

// The library's arrays are column-major (first index fastest); a C-order numpy array has its last
// index fastest. The transform along every axis is the same either way, so a numpy array of shape
// (n0, ..., nk) is handed over as the library array (nk, ..., n0) over the same memory order.
template <int R, class T>
FArray<T, R> toLibrary(const py::array_t<T, py::array::c_style | py::array::forcecast>& a) {
  // The numpy shape is reversed into the library dimensions so that both index the same memory.
  // For example, numpy shape (4, 8) becomes the library array (8, 4), and the 8 contiguous values
  // of each numpy row run along the library's fastest first index.
  FArray<T, R> g;
  if constexpr (R == 1) g.dimension(a.shape(0));
  if constexpr (R == 2) g.dimension(a.shape(1), a.shape(0));
  if constexpr (R == 3) g.dimension(a.shape(2), a.shape(1), a.shape(0));
  // A single byte copy is enough because the c_style and forcecast flags give a dense C-order
  // buffer of T. An array with a zero extent skips the copy.
  if (g.size()) std::memcpy(g.data(), a.data(), g.size() * sizeof(T));
  return g;
}

// Hands the library array to adoptArray with a way to reach its data. The caller's shape is in the
// original numpy order, which undoes the axis reversal of toLibrary.
template <int R, class T>
py::array_t<T> toNumpy(FArray<T, R>&& g, const std::vector<py::ssize_t>& shape) {
  return adoptArray<T, FArray<T, R>>(std::move(g), [](FArray<T, R>& h) { return h.data(); }, shape);
}

// Copies the extents in numpy order. Both directions record it before conversion so that the
// result keeps the input's shape.
std::vector<py::ssize_t> shapeOf(const py::array& a) { return std::vector<py::ssize_t>(a.shape(), a.shape() + a.ndim()); }

template <int R>
py::array checked(const py::object& obj) {
  // A failed conversion gives a null handle; any pending Python error is cleared so only the
  // ValueError reaches the caller.
  py::array a = py::array::ensure(obj);
  if (!a) {
    PyErr_Clear();
    throw py::value_error("expected an array of numbers");
  }
  // The rank must equal R exactly; for example, a 2-D array passed to fft raises ValueError rather
  // than being transformed along one axis.
  if (a.ndim() != R)
    throw py::value_error("expected a " + std::to_string(R) + "-dimensional array, got " + std::to_string(a.ndim()) +
                          " dimensions");
  // Accepts float, complex, signed and unsigned integer, and boolean kinds; strings, objects and
  // other kinds are refused.
  const char kind = a.dtype().kind();
  if (kind != 'f' && kind != 'c' && kind != 'i' && kind != 'u' && kind != 'b')
    throw py::value_error("expected an array of numbers");
  return a;
}

template <int R>
using Forward = void (*)(const FArray<cplx, R>&, FArray<cplx, R>&);

template <int R>
py::array forward(const py::object& obj) {
  py::array a = checked<R>(obj);
  const std::vector<py::ssize_t> shape = shapeOf(a);
  FArray<cplx, R> out;
  // Complex input keeps its complex path, and every other accepted kind (integers and booleans
  // too) is converted to float64 and goes through the real-input overload. Both paths give a
  // complex result.
  if (a.dtype().kind() == 'c') {
    auto c = py::array_t<cplx, py::array::c_style | py::array::forcecast>::ensure(a);
    FArray<cplx, R> in = toLibrary<R>(c);
    // The GIL is released only after the numpy data has been copied into library memory, and the
    // guard's scope ends before toNumpy builds Python objects again.
    py::gil_scoped_release release;
    if constexpr (R == 1) fourier::fft(in, out);
    if constexpr (R == 2) fourier::fft2(in, out);
    if constexpr (R == 3) fourier::fft3(in, out);
  } else {
    auto d = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(a);
    FArray<double, R> in = toLibrary<R>(d);
    py::gil_scoped_release release;
    if constexpr (R == 1) fourier::fft(in, out);
    if constexpr (R == 2) fourier::fft2(in, out);
    if constexpr (R == 3) fourier::fft3(in, out);
  }
  return toNumpy<R>(std::move(out), shape);
}

template <int R>
py::array inverse(const py::object& obj, bool real) {
  py::array a = checked<R>(obj);
  const std::vector<py::ssize_t> shape = shapeOf(a);
  // The inverse always converts to complex128, so real input is taken with a zero imaginary part
  // before the transform.
  auto c = py::array_t<cplx, py::array::c_style | py::array::forcecast>::ensure(a);
  FArray<cplx, R> in = toLibrary<R>(c);
  // With real=True the overload with a double output is chosen; otherwise the full complex result
  // is returned.
  if (real) {
    FArray<double, R> out;
    {
      py::gil_scoped_release release;
      if constexpr (R == 1) fourier::ifft(in, out);
      if constexpr (R == 2) fourier::ifft2(in, out);
      if constexpr (R == 3) fourier::ifft3(in, out);
    }
    return toNumpy<R>(std::move(out), shape);
  }
  FArray<cplx, R> out;
  {
    py::gil_scoped_release release;
    if constexpr (R == 1) fourier::ifft(in, out);
    if constexpr (R == 2) fourier::ifft2(in, out);
    if constexpr (R == 3) fourier::ifft3(in, out);
  }
  return toNumpy<R>(std::move(out), shape);
}

// Each template holds one %s, which doc fills with the matching numpy function name.
const char kForward[] =
    "Unnormalised forward discrete Fourier transform over every axis, as numpy.fft.%s: "
    "X[k] = sum_j x[j] exp(-2 pi i j.k/n). Real input is taken as complex with zero imaginary "
    "part; the result is a complex128 array of the input's shape.";
const char kInverse[] =
    "Inverse discrete Fourier transform over every axis, divided by the number of points, as "
    "numpy.fft.%s. With real=True the real part is returned as float64.";

// The result is limited to the 512-byte buffer; snprintf cuts off longer text, and both templates
// stay below that.
std::string doc(const char* tmpl, const char* name) {
  char buf[512];
  std::snprintf(buf, sizeof buf, tmpl, name);
  return buf;
}

}  // namespace

void bindTransforms(py::module_& m) {
  // The docstrings are built once, and the statics keep their c_str() pointers valid for the life
  // of the process.
  static const std::string d1 = doc(kForward, "fft"), d2 = doc(kForward, "fft2"), d3 = doc(kForward, "fftn");
  static const std::string i1 = doc(kInverse, "ifft"), i2 = doc(kInverse, "ifft2"), i3 = doc(kInverse, "ifftn");
  m.def("fft", &forward<1>, py::arg("a"), Quick(), d1.c_str());
  m.def("fft2", &forward<2>, py::arg("a"), Quick(), d2.c_str());
  // The 3-D functions are documented against numpy.fft.fftn and ifftn.
  m.def("fft3", &forward<3>, py::arg("a"), Quick(), d3.c_str());
  m.def("ifft", &inverse<1>, py::arg("a"), py::arg("real") = false, Quick(), i1.c_str());
  m.def("ifft2", &inverse<2>, py::arg("a"), py::arg("real") = false, Quick(), i2.c_str());
  m.def("ifft3", &inverse<3>, py::arg("a"), py::arg("real") = false, Quick(), i3.c_str());
}

}  // namespace vornask::python
