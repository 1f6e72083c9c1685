// Cubic B-spline interpolation of periodic 3-D grids, vectorised over numpy point arrays.
#include <cstring>
#include <vector>

#include "common.hpp"
#include "density/bspline.hpp"

namespace vornask::python {

namespace {

// Spline coefficients of one periodic grid, kept for evaluation.
class SplineInterpolator {
 public:
  // ensure converts any array-like input to a C-ordered float64 array, copying when needed. On
  // failure it returns null with a Python error set; that error is cleared so only the ValueError
  // reaches the caller. The 2^30 bound keeps every axis size within the int that dims_ holds. The
  // coefficients are computed in place over the private copy with the lock released, since only
  // this object's own storage is touched. A true result from compute_coefficients3 is reported as
  // MemoryError through std::bad_alloc.
  explicit SplineInterpolator(const py::object& obj) {
    auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(obj);
    if (!a) {
      PyErr_Clear();
      throw py::value_error("grid must be an array of numbers");
    }
    if (a.ndim() != 3) throw py::value_error("grid must be a 3-dimensional array");
    for (int k = 0; k < 3; ++k) {
      if (a.shape(k) < 1 || a.shape(k) > (1 << 30)) throw py::value_error("grid sizes must be between 1 and 2^30");
      dims_[k] = static_cast<int>(a.shape(k));
    }
    coeffs_.assign(a.data(), a.data() + a.size());
    bool failed;
    {
      py::gil_scoped_release release;
      failed = SplineInterp::compute_coefficients3(coeffs_.data(), dims_);
    }
    if (failed) throw std::bad_alloc();
  }

  // Evaluates one value per row of points. Positions wrap on every axis, so a point outside [0,
  // size) on an axis still gets a value.
  py::array_t<double> interp(const py::object& points) {
    auto p = points3d(points, "points");
    const std::size_t n = static_cast<std::size_t>(p.shape(0));
    py::array_t<double> out(static_cast<py::ssize_t>(n));
    double* o = out.mutable_data();
    const double* x = p.data();
    {
      py::gil_scoped_release release;  // the points are shared out among the library's threads
      SplineInterp::interp3_points(coeffs_.data(), dims_, x, n, o);
    }
    return out;
  }

  py::array_t<double> grad(const py::object& points) {
    auto p = points3d(points, "points");
    const std::size_t n = static_cast<std::size_t>(p.shape(0));
    // One gradient row per point: the derivatives along axes 0, 1 and 2, in grid steps.
    py::array_t<double> out({static_cast<py::ssize_t>(n), py::ssize_t(3)});
    double* o = out.mutable_data();
    const double* x = p.data();
    {
      py::gil_scoped_release release;
      SplineInterp::grad3_points(coeffs_.data(), dims_, x, n, o);
    }
    return out;
  }

  // Copies the coefficients out in the same C order as the grid, so a later change to the returned
  // array leaves the interpolator unchanged.
  py::array_t<double> coefficients() const {
    py::array_t<double> a({py::ssize_t(dims_[0]), py::ssize_t(dims_[1]), py::ssize_t(dims_[2])});
    std::memcpy(a.mutable_data(), coeffs_.data(), coeffs_.size() * sizeof(double));
    return a;
  }

  py::tuple shape() const { return py::make_tuple(dims_[0], dims_[1], dims_[2]); }

 private:
  std::vector<double> coeffs_;
  // Stays zero until the constructor has validated the grid's shape.
  int dims_[3] = {0, 0, 0};
};

}  // namespace

void bindSpline(py::module_& m) {
  py::class_<SplineInterpolator>(m, "SplineInterpolator",
                                 "Cubic B-spline interpolation of a periodic 3-D grid (every axis wraps).\n\n"
                                 "Positions are 0-based sample coordinates in the grid's axis order "
                                 "(grid[i0, i1, i2] lies at (i0, i1, i2)), as scipy.ndimage.map_coordinates "
                                 "with order=3 and mode=\"grid-wrap\" takes them.")
      .def(py::init<const py::object&>(), py::arg("grid"), Quick(),
           "Computes the spline coefficients of the grid (converted to float64).")
      .def("interp", &SplineInterpolator::interp, py::arg("points"), Quick(),
           "Spline values at an (N, 3) array of positions: a float64 array of N. Runs without the "
           "interpreter lock.")
      .def("grad", &SplineInterpolator::grad, py::arg("points"), Quick(),
           "Gradients (per grid step along each axis) at an (N, 3) array of positions: (N, 3) float64.")
      .def_property_readonly("coefficients", &SplineInterpolator::coefficients, "The spline coefficients (a copy).")
      .def_property_readonly("shape", &SplineInterpolator::shape);
}

}  // namespace vornask::python
