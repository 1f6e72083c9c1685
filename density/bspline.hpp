// Cubic B-spline interpolation of periodic 3-D and 4-D grids: prefilter, value and gradient.
#pragma once

#include "../arrays/farray.hpp"

namespace vornask {

// Grids are contiguous double arrays in row-major order, axis 0 slowest:
//   3-D sample (i0, i1, i2) at (i0*N1 + i1)*N2 + i2, dims = {N0, N1, N2};
//   4-D sample (i0, i1, i2, i3) at ((i0*N1 + i1)*N2 + i2)*N3 + i3.
// Positions are 0-based sample coordinates, one double per axis. Every axis of a 3-D grid is
// periodic; in the 4-D case axis 0 is clamped (mirror prefilter) and axes 1..3 are periodic.
// Coefficient grids have the layout of the sample grid and are computed in place.
//
// Robustness choices:
//   - a size <= 0 along any axis makes a grid empty: the conversion does nothing and succeeds;
//   - a position that is not a finite number gives a NaN value (or gradient) and reads only
//     valid coefficients; finite positions of any size wrap (or clamp) without overflow;
//   - evaluating a grid with a size <= 0 reads nothing and gives NaN;
//   - a pole of modulus 1 (whose powers never fall below the tolerance) uses the full sums;
//   - InitialCausalCoefficient of a single sample (n = 1) is c[0] / (1 - z) for both
//     boundaries (the closed mirror sum would divide by zero), and of n <= 0 samples 0.
namespace SplineInterp {

// Converts the 3-D grid to its coefficients: every axis, periodic boundary, tolerance epsilon.
// Returns false on success; true (after "Row allocation failed\n" on standard error) when the
// line buffer cannot be allocated, the grid then being partly converted.
bool compute_coefficients3(double* data, int* dims);
// The same for a 4-D grid: mirror boundary on axis 0, periodic on axes 1, 2, 3.
bool compute_coefficients4(double* data, int* dims);

// Spline value at position X (3 or 4 coordinates).
double interp3(double* coeffs, int* dims, double* X);
double interp4(double* coeffs, int* dims, double* X);
// Partial derivatives with respect to each 0-based coordinate, per grid step, into grad[0..d-1].
void grad3(double* grad, double* coeffs, int* dims, double* X);
void grad4(double* grad, double* coeffs, int* dims, double* X);

// Converts one line of n samples in place with the given poles (mirror or periodic boundary).
void ConvertToInterpolationCoefficients(double* c, long n, double* z, long nPoles, double tol,
                                        bool mirror);
// Start value of the causal pass of one pole.
double InitialCausalCoefficient(double* c, long n, double z, double tol, bool mirror);

// Copy one line along `axis` out of (get) or into (put) a grid; a, b (, c) are the indices
// along the other axes, the lower axis first.
void get_line3(double* grid, int axis, int a, int b, double* line, int* dims);
void put_line3(double* grid, int axis, int a, int b, double* line, int* dims);
void get_line4(double* grid, int axis, int a, int b, int c, double* line, int* dims);
void put_line4(double* grid, int axis, int a, int b, int c, double* line, int* dims);

}  // namespace SplineInterp

// Spline coefficients of an FArray3D density grid (indexed from 1, first index fastest):
// coeffs takes data's index ranges and values, then is converted in place with
// dims = (u3, u2, u1). Evaluate with positions ordered (third, second, first index), 0-based.
void spline_coeffs(const FArray3D<double>& data, FArray3D<double>& coeffs);
void spline_coeffs(const FArray3D<float>& data, FArray3D<double>& coeffs);

}  // namespace vornask
