// Cubic B-spline interpolation of periodic 3-D and 4-D grids: prefilter, value and gradient.
#pragma once

#include <cstddef>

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

// The conversions filter every line of an axis on its own; with vornask::setThreads(t > 1) the
// lines of each axis are shared out among t threads, with the same results for any t.
//
// Converts a 3-D grid of samples to its spline coefficients, in place: data holds
// dims[0] * dims[1] * dims[2] doubles (layout above), dims the three sizes. Every axis has the
// periodic boundary; the start sums are truncated at the double epsilon (28 terms for lines
// longer than 28 samples). Returns false on success; true (after "Row allocation failed\n" on
// standard error) when the line buffer cannot be allocated, the grid then being partly
// converted.
bool compute_coefficients3(double* data, int* dims);
// The same for a 4-D grid of dims[0..3]: mirror boundary on axis 0, periodic on axes 1, 2, 3.
bool compute_coefficients4(double* data, int* dims);

// Spline value at position X: X[d] is a 0-based sample coordinate along axis d (0.0 the first
// sample, 1.0 the second; any real value, wrapped on periodic axes and clamped on axis 0 of a
// 4-D grid). coeffs and dims as produced by compute_coefficients3 or 4. At integer positions
// the value is the input sample.
double interp3(double* coeffs, int* dims, double* X);
double interp4(double* coeffs, int* dims, double* X);
// Partial derivatives at X with respect to each 0-based coordinate, in value units per grid
// step (divide by the voxel edge for a derivative per A), into grad[0..2] or grad[0..3].
void grad3(double* grad, double* coeffs, int* dims, double* X);
void grad4(double* grad, double* coeffs, int* dims, double* X);

// The same at n positions: X holds 3 (or 4) coordinates per point, point after point; values[i]
// (or grads[3*i ..], grads[4*i ..]) receives the result of point i. With
// vornask::setThreads(t > 1) the points are shared out among t threads; every result is the
// one the single-point function gives.
void interp3_points(double* coeffs, int* dims, const double* X, std::size_t n, double* values);
void interp4_points(double* coeffs, int* dims, const double* X, std::size_t n, double* values);
void grad3_points(double* coeffs, int* dims, const double* X, std::size_t n, double* grads);
void grad4_points(double* coeffs, int* dims, const double* X, std::size_t n, double* grads);

// Converts one line of n samples c[0..n-1] in place: gain, then a causal and an anti-causal
// pass per pole. z holds nPoles poles (the cubic spline has one, sqrt(3) - 2 =
// -0.2679491924311228); tol is the size below which the powers of a pole end the start sums
// (the double epsilon 2.220446049250313e-16 for the grids above; 0 or a negative value uses
// the full sums); mirror selects the mirror boundary (true) or the periodic one (false).
// A line of one sample is left unchanged.
void ConvertToInterpolationCoefficients(double* c, long n, double* z, long nPoles, double tol,
                                        bool mirror);
// Start value of the causal pass of pole z over c[0..n-1], with tol and mirror as above.
double InitialCausalCoefficient(double* c, long n, double z, double tol, bool mirror);

// Copy one line along `axis` (0..2, or 0..3 for the 4-D forms) out of (get) or into (put) a
// grid of sizes dims; a, b (, c) are the indices along the other axes, the lower axis first.
// `line` holds dims[axis] values.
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
