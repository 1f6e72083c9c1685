// Cubic B-spline interpolation of periodic 3-D and 4-D grids: prefilter, value and gradient.
#include "bspline.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <algorithm>
#include <new>
#include <vector>
#include "../core/messages.hpp"
#include "../core/threads.hpp"

namespace vornask {

namespace {

const double kPole = -0.2679491924311228;  // sqrt(3) - 2
const double kTolerance = 2.220446049250313e-16;
const double kSixth = 0.16666666666666666;
const long long kBlock = 8;  // lines converted together along strided axes

// Number of terms after which z^j falls below tol; 0 means "use the full sums".
long horizonOf(double z, double tol) {
  if (!(tol > 0.0)) return 0;
  const double h = std::ceil(std::log(tol) / std::log(std::fabs(z)));
  // A pole of modulus 1 (or a NaN) never decays: no truncation.
  if (!(h < 1e15)) return std::numeric_limits<long>::max();
  return h < 0.0 ? 0 : (long)h;
}

// Start index, stride and length of one line of a 3-D grid.
void line3(int axis, int a, int b, const int* dims, long long& start, long long& stride,
           long long& len) {
  const long long N0 = dims[0], N1 = dims[1], N2 = dims[2];
  switch (axis) {
    case 0:
      start = b + a * N2;
      stride = N1 * N2;
      len = N0;
      break;
    case 1:
      start = b + a * N1 * N2;
      stride = N2;
      len = N1;
      break;
    default:
      start = N2 * (b + a * N1);
      stride = 1;
      len = N2;
      break;
  }
}

void line4(int axis, int a, int b, int c, const int* dims, long long& start, long long& stride,
           long long& len) {
  const long long N0 = dims[0], N1 = dims[1], N2 = dims[2], N3 = dims[3];
  switch (axis) {
    case 0:
      start = c + N3 * (b + a * N2);
      stride = N1 * N2 * N3;
      len = N0;
      break;
    case 1:
      start = c + N3 * (b + a * N1 * N2);
      stride = N2 * N3;
      len = N1;
      break;
    case 2:
      start = c + N3 * N2 * (b + a * N1);
      stride = N3;
      len = N2;
      break;
    default:
      start = N3 * (c + N2 * (b + a * N1));
      stride = 1;
      len = N3;
      break;
  }
}

// Value (or first-derivative) weights and the four sample indices of one axis.
struct AxisStencil {
  long long idx[4];
  double w[4];
  double d[4];
};

// Fills weights for coordinate x on an axis of n samples; `clamp` selects the clamped axis.
// A non-finite position reads index 0 with NaN weights, so the result is NaN.
void stencil(double x, long long n, bool clamp, AxisStencil& s) {
  const double f = std::floor(x - 1.0);
  const double t = x - (f + 1.0);

  const double w3 = t * t * t / 6.0;
  const double w0 = kSixth + (t / 2.0) * (t - 1.0) - w3;
  const double w2 = t + w0 - 2.0 * w3;
  const double w1 = 1.0 - w0 - w2 - w3;
  s.w[0] = w0;
  s.w[1] = w1;
  s.w[2] = w2;
  s.w[3] = w3;

  const double d3 = t * t / 2.0;
  const double d0 = t - 0.5 - d3;
  const double d2 = d0 + 1.0 - 2.0 * d3;
  const double d1 = -d0 - d2 - d3;
  s.d[0] = d0;
  s.d[1] = d1;
  s.d[2] = d2;
  s.d[3] = d3;

  if (!std::isfinite(f) || n <= 1) {
    for (int k = 0; k < 4; ++k) s.idx[k] = 0;
    return;
  }
  if (clamp) {
    for (int k = 0; k < 4; ++k) {
      double i = f + k;
      if (i < 0.0) i = 0.0;
      if (i > (double)(n - 1)) i = (double)(n - 1);
      s.idx[k] = (long long)i;
    }
    return;
  }
  // fmod is exact on integers, so any finite position wraps without overflow.
  double r = std::fmod(f, (double)n);
  if (r < 0.0) r += (double)n;
  long long base = (long long)r;
  if (base >= n) base -= n;  // r + n may round up to n for a tiny negative remainder
  for (int k = 0; k < 4; ++k) {
    long long i = base + k;
    if (i >= n) i -= n;
    if (i >= n) i %= n;  // n of 2 or 3: the index may pass the end more than once
    s.idx[k] = i;
  }
}

// Evaluation of an empty grid reads nothing and gives NaN.
bool emptyGrid(const int* dims, int rank) {
  for (int d = 0; d < rank; ++d)
    if (dims[d] <= 0) return true;
  return false;
}

// Lines whose conversions together cover fewer samples than this go to one thread.
const long long kSamplesPerChunk = 1 << 15;

// Converts the lines of one axis numbered [begin, end): for the blocked 3-D form a line number
// is a (a, block of b) pair, otherwise one line (a, b) or (a, b, c), the lower axis index
// outermost. Each line goes through the same conversion whichever range holds it. Returns
// false when the line buffer cannot be allocated.
bool convertLines(double* data, const int* dims, int rank, int axis, bool mirror,
                  long long block, const int* other, long long begin, long long end) {
  const long long len = dims[axis];
  std::vector<double> line;
  try {
    line.resize((size_t)(len * block));
  } catch (const std::bad_alloc&) {
    return false;
  }
  double z = kPole;
  for (long long u = begin; u < end; ++u) {
    long long start, stride, n, nb = 1;
    if (rank == 3 && block > 1) {
      // The last of the other axes is axis 2, contiguous in storage.
      const long long blocks = (other[1] + block - 1) / block;
      const int a = (int)(u / blocks), b0 = (int)((u % blocks) * block);
      nb = std::min<long long>(block, other[1] - b0);
      line3(axis, a, b0, dims, start, stride, n);
    } else if (rank == 3) {
      line3(axis, (int)(u / other[1]), (int)(u % other[1]), dims, start, stride, n);
    } else {
      const long long bc = (long long)other[1] * other[2];
      line4(axis, (int)(u / bc), (int)((u % bc) / other[2]), (int)(u % other[2]), dims, start,
            stride, n);
    }
    const double* src = data + start;
    for (long long i = 0; i < n; ++i)
      for (long long j = 0; j < nb; ++j) line[j * n + i] = src[i * stride + j];
    for (long long j = 0; j < nb; ++j)
      SplineInterp::ConvertToInterpolationCoefficients(line.data() + j * n, (long)n, &z, 1,
                                                       kTolerance, mirror);
    double* dst = data + start;
    for (long long i = 0; i < n; ++i)
      for (long long j = 0; j < nb; ++j) dst[i * stride + j] = line[j * n + i];
  }
  return true;
}

// Converts axis 0, then 1, ...: every line of an axis is filtered on its own, so the lines are
// shared out among the library's threads without changing any value.
bool convertGrid(double* data, const int* dims, int rank, const bool* mirror) {
  for (int d = 0; d < rank; ++d)
    if (dims[d] <= 0) return false;  // empty grid: nothing to convert

  const long long last = dims[rank - 1];
  for (int axis = 0; axis < rank; ++axis) {
    const long long len = dims[axis];
    // Strided axes convert kBlock neighbouring lines per pass, so that each cache line of
    // the grid is read once per block; every line still goes through the same conversion.
    const long long block = (rank == 3 && axis < rank - 1 && last >= kBlock) ? kBlock : 1;
    int other[3] = {1, 1, 1};
    int k = 0;
    for (int d = 0; d < rank; ++d)
      if (d != axis) other[k++] = dims[d];
    long long units = (long long)other[0] * ((other[1] + block - 1) / block);
    if (rank == 4) units *= other[2];
    std::atomic<bool> allocated{true};
    if (len > 1) {
      const long long perUnit = len * block;
      const std::size_t grain = (std::size_t)std::max<long long>(1, kSamplesPerChunk / perUnit);
      detail::parallelFor((std::size_t)units, [&](std::size_t b, std::size_t e) {
        if (!convertLines(data, dims, rank, axis, mirror[axis], block, other, (long long)b,
                          (long long)e))
          allocated = false;
      }, grain);
    } else {
      // Lines of one sample stay as they are; only the buffer of the axis is asked for.
      allocated = convertLines(data, dims, rank, axis, mirror[axis], block, other, 0, 0);
    }
    if (!allocated) {
      detail::emitMessage(MessageLevel::error, "Row allocation failed\n", detail::Channel::err, false);
      return true;
    }
  }
  return false;
}

}  // namespace

namespace SplineInterp {

double InitialCausalCoefficient(double* c, long n, double z, double tol, bool mirror) {
  if (n <= 0) return 0.0;
  if (n == 1) return c[0] / (1.0 - z);
  const long h = horizonOf(z, tol);
  const bool truncated = tol > 0.0 && h < n;
  if (mirror) {
    if (truncated) {
      double zn = z;
      double sum = c[0];
      for (long j = 1; j < h; ++j) {
        sum += zn * c[j];
        zn *= z;
      }
      return sum;
    }
    double zn = z;
    double z2n = std::pow(z, (double)(n - 1));
    double sum = c[0] + z2n * c[n - 1];
    z2n = z2n * z2n / z;
    for (long j = 1; j <= n - 2; ++j) {
      sum += (zn + z2n) * c[j];
      zn *= z;
      z2n /= z;
    }
    // zn is now z^(n-1).
    return sum / (1.0 - zn * zn);
  }
  if (truncated) {
    double zn = z;
    double sum = c[0];
    for (long j = 1; j < h; ++j) {
      sum += zn * c[n - j];
      zn *= z;
    }
    return sum;
  }
  double zn = z;
  double sum = c[0];
  for (long j = 1; j <= n - 1; ++j) {
    sum += zn * c[n - j];
    zn *= z;
  }
  // zn is now z^n.
  return sum / (1.0 - zn);
}

void ConvertToInterpolationCoefficients(double* c, long n, double* z, long nPoles, double tol,
                                        bool mirror) {
  if (n <= 1) return;
  double lambda = 1.0;
  for (long k = 0; k < nPoles; ++k) lambda = lambda * (1.0 - z[k]) * (1.0 - 1.0 / z[k]);
  for (long i = 0; i < n; ++i) c[i] *= lambda;

  for (long k = 0; k < nPoles; ++k) {
    const double zk = z[k];
    c[0] = InitialCausalCoefficient(c, n, zk, tol, mirror);
    for (long i = 1; i < n; ++i) c[i] = c[i - 1] * zk + c[i];

    if (mirror) {
      c[n - 1] = (zk / (zk * zk - 1.0)) * (c[n - 2] * zk + c[n - 1]);
    } else {
      long h = n;
      if (tol > 0.0) h = horizonOf(zk, tol);
      if (h < n) {
        double zn = zk;
        double sum = c[n - 1];
        for (long j = 0; j < h; ++j) {
          sum += zn * c[j];
          zn *= zk;
        }
        c[n - 1] = -zk * sum;
      } else {
        double zn = zk;
        double sum = c[n - 1];
        for (long j = 0; j <= n - 2; ++j) {
          sum += zn * c[j];
          zn *= zk;
        }
        // zn is now z^n.
        c[n - 1] = -zk * sum / (1.0 - zn);
      }
    }
    for (long i = n - 2; i >= 0; --i) c[i] = zk * (c[i + 1] - c[i]);
  }
}

bool compute_coefficients3(double* data, int* dims) {
  const bool mirror[3] = {false, false, false};
  return convertGrid(data, dims, 3, mirror);
}

bool compute_coefficients4(double* data, int* dims) {
  const bool mirror[4] = {true, false, false, false};
  return convertGrid(data, dims, 4, mirror);
}

double interp3(double* coeffs, int* dims, double* X) {
  if (emptyGrid(dims, 3)) return std::numeric_limits<double>::quiet_NaN();
  AxisStencil s[3];
  for (int d = 0; d < 3; ++d) stencil(X[d], dims[d], false, s[d]);
  const long long N1 = dims[1], N2 = dims[2];
  double value = 0.0;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) {
      const double* row = coeffs + (s[0].idx[a] * N1 + s[1].idx[b]) * N2;
      for (int c = 0; c < 4; ++c) value += s[0].w[a] * s[1].w[b] * s[2].w[c] * row[s[2].idx[c]];
    }
  return value;
}

double interp4(double* coeffs, int* dims, double* X) {
  if (emptyGrid(dims, 4)) return std::numeric_limits<double>::quiet_NaN();
  AxisStencil s[4];
  stencil(X[0], dims[0], true, s[0]);
  for (int d = 1; d < 4; ++d) stencil(X[d], dims[d], false, s[d]);
  const long long N1 = dims[1], N2 = dims[2], N3 = dims[3];
  double value = 0.0;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      for (int c = 0; c < 4; ++c) {
        const double* row = coeffs + ((s[0].idx[a] * N1 + s[1].idx[b]) * N2 + s[2].idx[c]) * N3;
        for (int e = 0; e < 4; ++e)
          value += s[0].w[a] * s[1].w[b] * s[2].w[c] * s[3].w[e] * row[s[3].idx[e]];
      }
  return value;
}

void grad3(double* grad, double* coeffs, int* dims, double* X) {
  if (emptyGrid(dims, 3)) {
    for (int d = 0; d < 3; ++d) grad[d] = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  AxisStencil s[3];
  for (int d = 0; d < 3; ++d) stencil(X[d], dims[d], false, s[d]);
  const long long N1 = dims[1], N2 = dims[2];
  double g0 = 0.0, g1 = 0.0, g2 = 0.0;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) {
      const double* row = coeffs + (s[0].idx[a] * N1 + s[1].idx[b]) * N2;
      for (int c = 0; c < 4; ++c) {
        const double v = row[s[2].idx[c]];
        g0 += s[0].d[a] * s[1].w[b] * s[2].w[c] * v;
        g1 += s[0].w[a] * s[1].d[b] * s[2].w[c] * v;
        g2 += s[0].w[a] * s[1].w[b] * s[2].d[c] * v;
      }
    }
  grad[0] = g0;
  grad[1] = g1;
  grad[2] = g2;
}

void grad4(double* grad, double* coeffs, int* dims, double* X) {
  if (emptyGrid(dims, 4)) {
    for (int d = 0; d < 4; ++d) grad[d] = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  AxisStencil s[4];
  stencil(X[0], dims[0], true, s[0]);
  for (int d = 1; d < 4; ++d) stencil(X[d], dims[d], false, s[d]);
  const long long N1 = dims[1], N2 = dims[2], N3 = dims[3];
  double g[4] = {0.0, 0.0, 0.0, 0.0};
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      for (int c = 0; c < 4; ++c) {
        const double* row = coeffs + ((s[0].idx[a] * N1 + s[1].idx[b]) * N2 + s[2].idx[c]) * N3;
        for (int e = 0; e < 4; ++e) {
          const double v = row[s[3].idx[e]];
          g[0] += s[0].d[a] * s[1].w[b] * s[2].w[c] * s[3].w[e] * v;
          g[1] += s[0].w[a] * s[1].d[b] * s[2].w[c] * s[3].w[e] * v;
          g[2] += s[0].w[a] * s[1].w[b] * s[2].d[c] * s[3].w[e] * v;
          g[3] += s[0].w[a] * s[1].w[b] * s[2].w[c] * s[3].d[e] * v;
        }
      }
  for (int d = 0; d < 4; ++d) grad[d] = g[d];
}

}  // namespace SplineInterp

namespace {

// Points per chunk of the many-point evaluations.
const std::size_t kPointsPerChunk = 1024;

// eval(pos, i) for the n positions X[rank*i ..]: each from its own copy of the position, the
// points shared out among the library's threads (each result depends on its point only).
template <int Rank, class Eval>
void forPoints(const double* X, std::size_t n, Eval eval) {
  detail::parallelFor(n, [&](std::size_t b, std::size_t e) {
    double pos[Rank];
    for (std::size_t i = b; i < e; ++i) {
      for (int d = 0; d < Rank; ++d) pos[d] = X[Rank * i + d];
      eval(pos, i);
    }
  }, kPointsPerChunk);
}

}  // namespace

namespace SplineInterp {

void interp3_points(double* coeffs, int* dims, const double* X, std::size_t n, double* values) {
  forPoints<3>(X, n, [&](double* pos, std::size_t i) { values[i] = interp3(coeffs, dims, pos); });
}

void interp4_points(double* coeffs, int* dims, const double* X, std::size_t n, double* values) {
  forPoints<4>(X, n, [&](double* pos, std::size_t i) { values[i] = interp4(coeffs, dims, pos); });
}

void grad3_points(double* coeffs, int* dims, const double* X, std::size_t n, double* grads) {
  forPoints<3>(X, n, [&](double* pos, std::size_t i) { grad3(grads + 3 * i, coeffs, dims, pos); });
}

void grad4_points(double* coeffs, int* dims, const double* X, std::size_t n, double* grads) {
  forPoints<4>(X, n, [&](double* pos, std::size_t i) { grad4(grads + 4 * i, coeffs, dims, pos); });
}

void get_line3(double* grid, int axis, int a, int b, double* line, int* dims) {
  long long start, stride, n;
  line3(axis, a, b, dims, start, stride, n);
  for (long long i = 0; i < n; ++i) line[i] = grid[start + i * stride];
}

void put_line3(double* grid, int axis, int a, int b, double* line, int* dims) {
  long long start, stride, n;
  line3(axis, a, b, dims, start, stride, n);
  for (long long i = 0; i < n; ++i) grid[start + i * stride] = line[i];
}

void get_line4(double* grid, int axis, int a, int b, int c, double* line, int* dims) {
  long long start, stride, n;
  line4(axis, a, b, c, dims, start, stride, n);
  for (long long i = 0; i < n; ++i) line[i] = grid[start + i * stride];
}

void put_line4(double* grid, int axis, int a, int b, int c, double* line, int* dims) {
  long long start, stride, n;
  line4(axis, a, b, c, dims, start, stride, n);
  for (long long i = 0; i < n; ++i) grid[start + i * stride] = line[i];
}

}  // namespace SplineInterp

void spline_coeffs(const FArray3D<double>& data, FArray3D<double>& coeffs) {
  if (&coeffs != &data) coeffs = data;
  int dims[3] = {coeffs.u3(), coeffs.u2(), coeffs.u1()};
  SplineInterp::compute_coefficients3(coeffs.data(), dims);
}

void spline_coeffs(const FArray3D<float>& data, FArray3D<double>& coeffs) {
  coeffs.dimension(data.u1(), data.u2(), data.u3());
  detail::parallelFor(data.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) coeffs[i] = (double)data[i];
  }, std::size_t(1) << 16);
  int dims[3] = {coeffs.u3(), coeffs.u2(), coeffs.u1()};
  SplineInterp::compute_coefficients3(coeffs.data(), dims);
}

}  // namespace vornask
