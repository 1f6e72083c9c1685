// The plane / row / voxel window scan around one atom, shared by the model density and matchpose,
// and the split of a grid's z planes between threads.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "../../core/threads.hpp"

namespace vornask {
namespace detail {

// Candidate windows of cell-fraction offsets (r, s, t) whose Cartesian offset
// fracToCart x (r, s, t) may have a squared length within a radius, for the plane test
// (0, 0, t), the row test (0, s, t) and the voxel test (r, s, t). The windows are wider than
// the float tests by a margin that covers their rounding, so a test can only pass inside.
class OffsetWindows {
 public:
  // rho bounds the size of any offset the caller will test, in cell fractions.
  OffsetWindows(const std::vector<std::vector<float>>& M, double rho) : rho_(rho) {
    if (M.size() < 3 || !std::isfinite(rho)) return;
    for (int i = 0; i < 3; ++i) {
      if (M[i].size() < 3) return;
      double rowSum = 0.0;
      for (int j = 0; j < 3; ++j) {
        if (!std::isfinite(M[i][j])) return;
        col_[j][i] = M[i][j];
        rowSum += std::fabs((double)M[i][j]);
      }
      maxRowSum_ = std::max(maxRowSum_, rowSum);
    }
    for (int j = 0; j < 3; ++j) {
      norm2_[j] = col_[j][0] * col_[j][0] + col_[j][1] * col_[j][1] + col_[j][2] * col_[j][2];
      if (!(norm2_[j] > 1e-30)) return;
    }
    // Offsets this large could overflow the float products of the tests.
    if (maxRowSum_ * rho_ > 1e30) return;
    usable_ = true;
  }

  // False when the matrix is not finite or degenerate: then scan the whole grid.
  bool usable() const { return usable_; }

  // Sets the squared radius (finite, >= 0).
  void setRadius2(float r2) {
    // The float tests compute each offset component with at most a few roundings of terms no
    // larger than maxRowSum * rho, and the squared length with a few more: a radius grown by
    // 1e-6 relative and 4e-6 maxRowSum * rho (over ten times those roundings) covers them.
    const double R = std::sqrt((double)r2);
    const double Rexp = R * (1.0 + 1e-6) + 4e-6 * maxRowSum_ * rho_ + 1e-30;
    rexp2_ = Rexp * Rexp;
  }

  void plane(double& lo, double& hi) const {
    const double w = std::sqrt(rexp2_ / norm2_[2]);
    lo = -w;
    hi = w;
  }

  void row(float t, double& lo, double& hi) const {
    // |s c1 + t c2|^2 <= R^2 for s in centre +- w.
    const double* c1 = col_[1];
    const double* c2 = col_[2];
    const double dot = c1[0] * c2[0] + c1[1] * c2[1] + c1[2] * c2[2];
    const double centre = -(double)t * dot / norm2_[1];
    const double min2 = (double)t * (double)t * (norm2_[2] - dot * dot / norm2_[1]);
    const double w = std::sqrt(std::max(0.0, rexp2_ - min2) / norm2_[1]);
    lo = centre - w;
    hi = centre + w;
  }

  void voxel(float s, float t, double& lo, double& hi) const {
    double v[3];
    for (int i = 0; i < 3; ++i) v[i] = (double)s * col_[1][i] + (double)t * col_[2][i];
    const double* c0 = col_[0];
    const double dot = c0[0] * v[0] + c0[1] * v[1] + c0[2] * v[2];
    const double centre = -dot / norm2_[0];
    const double min2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] - dot * dot / norm2_[0];
    const double w = std::sqrt(std::max(0.0, rexp2_ - min2) / norm2_[0]);
    lo = centre - w;
    hi = centre + w;
  }

 private:
  bool usable_ = false;
  double col_[3][3] = {};  // columns of fracToCart
  double norm2_[3] = {};
  double maxRowSum_ = 0.0;
  double rho_ = 1.0;
  double rexp2_ = 0.0;
};

// Indices i in 1..n with (p - i) / cg in [lo, hi], widened by one index on each side:
// [ilo, ihi], empty when ilo > ihi.
inline void indexRange(float p, int cg, int n, double lo, double hi, int& ilo, int& ihi) {
  // (p - i) / cg in [lo, hi]  <=>  i in [p - hi cg, p - lo cg].
  const double a = std::floor((double)p - hi * (double)cg) - 1.0;
  const double b = std::ceil((double)p - lo * (double)cg) + 1.0;
  ilo = a < 1.0 ? 1 : (a > (double)n ? n + 1 : (int)a);
  ihi = b > (double)n ? n : (b < 1.0 ? 0 : (int)b);
}

// Wrap rule of the model density: the offset of index i from an atom at grid position p is
// (p - i) / cg, with no wrapping into the cell.
struct NoWrap {
  static float offset(float p, int i, float cg) { return (p - i) / cg; }
  // The index ranges that may hold an offset in [lo, hi]: one range, possibly empty.
  static int ranges(float p, int cg, int n, double lo, double hi, int out[3][2]) {
    indexRange(p, cg, n, lo, hi, out[0][0], out[0][1]);
    return 1;
  }
};

// Wrap rule of matchpose: the minimum-image offset, (p - i) / cg moved into [-0.5, 0.5].
struct MinimumImage {
  static float offset(float p, int i, float cg) {
    float v = (p - i) / cg;
    if (v > 0.5f) v = v - 1.0f;
    if (v < -0.5f) v = v + 1.0f;
    return v;
  }
  // The offset of index i is (p - i)/cg, or that minus or plus 1 after the wrap, so three
  // shifted ranges, merged: up to three disjoint ranges in increasing order.
  static int ranges(float p, int cg, int n, double lo, double hi, int out[3][2]) {
    std::pair<int, int> r[3];
    for (int k = 0; k < 3; ++k) {
      // Offsets wrapped by -1 came from raw offsets in [lo + 1, hi + 1], those wrapped by +1
      // from [lo - 1, hi - 1].
      const double shift = (k == 0 ? 0.0 : (k == 1 ? 1.0 : -1.0));
      indexRange(p, cg, n, lo + shift, hi + shift, r[k].first, r[k].second);
    }
    std::sort(r, r + 3);
    int count = 0;
    for (int k = 0; k < 3; ++k) {
      if (r[k].first > r[k].second) continue;
      if (count > 0 && r[k].first <= out[count - 1][1] + 1) {
        out[count - 1][1] = std::max(out[count - 1][1], r[k].second);
      } else {
        out[count][0] = r[k].first;
        out[count][1] = r[k].second;
        ++count;
      }
    }
    return count;
  }
};

// The z planes a scan visits: blocks of `block` consecutive planes, every stride-th block
// starting with block `first` (plane z is in block (z - 1) / block). Threads that share a
// grid take one class each, so that every voxel is written by one thread only.
struct PlaneClass {
  int first = 0;
  int stride = 1;
  int block = 1;
  // The first plane of the class at or after z.
  int from(int z) const {
    const int b = (z - 1) / block;
    const int r = ((first - b) % stride + stride) % stride;
    return r == 0 ? z : (b + r) * block + 1;
  }
  // The plane of the class after z, which is one of the class.
  int next(int z) const { return z % block == 0 ? z + 1 + (stride - 1) * block : z + 1; }
  // Calls f(begin, end) with the linear index range of each plane of the class in a grid of
  // nz planes of `plane` voxels.
  template <class F>
  void eachPlane(int nz, std::size_t plane, F&& f) const {
    for (int z = from(1); z <= nz; z = next(z)) f((std::size_t)(z - 1) * plane, (std::size_t)z * plane);
  }
};

// Scan of the voxels of an nx x ny x nz grid (1-based, x fastest) around an atom at grid
// position p: z planes whose offset (0, 0, t) and y rows whose offset (0, s, t) lie within the
// squared radius R2 (|fracToCart x offset|^2 in float, the zero components multiplied like the
// others), then every voxel of a kept row, whose squared distance d2 = |fracToCart x (r, s, t)|^2
// goes to visit(linear index, d2). The visitor applies its own voxel test; it must leave a
// voxel with d2 > R2 alone, because when the cell allows it only candidate planes, rows and
// voxels are visited (windows wider than the tests), the others being beyond R2.
class VoxelWindowScan {
 public:
  VoxelWindowScan(const std::vector<std::vector<float>>& fracToCart,
                  const std::vector<int>& cellGrid, int nx, int ny, int nz)
      : nx_(nx), ny_(ny), nz_(nz), win_(fracToCart, offsetBound(cellGrid, nx, ny, nz)) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) M_[i][j] = fracToCart[i][j];
    for (int i = 0; i < 3; ++i) {
      // The zero components are multiplied like the others, so a non-finite matrix gives
      // the same NaN tests as the full product.
      zr_[i] = M_[i][0] * 0.0f;
      zs_[i] = M_[i][1] * 0.0f;
    }
    for (int d = 0; d < 3; ++d) {
      cg_[d] = cellGrid[d];
      cgf_[d] = (float)cellGrid[d];
    }
  }

  template <class Wrap, class Visit>
  void scan(const float p[3], float R2, Visit&& visit, PlaneClass planes = PlaneClass()) {
    // A NaN position passes every test (NaN compares false), so it takes the full scan.
    const bool windowed = win_.usable() && std::isfinite(R2) && R2 >= 0.0f &&
                          std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
    if (windowed) win_.setRadius2(R2);

    int zr[3][2];
    const int nzr = candidates<Wrap>(windowed, p, 2, nz_, zr,
                                     [&](double& lo, double& hi) { win_.plane(lo, hi); });
    for (int iz = 0; iz < nzr; ++iz)
      for (int z = planes.from(zr[iz][0]); z <= zr[iz][1]; z = planes.next(z)) {
        const float t = Wrap::offset(p[2], z, cgf_[2]);
        const float c0 = M_[0][2] * t, c1 = M_[1][2] * t, c2 = M_[2][2] * t;
        {
          const float e0 = (zr_[0] + zs_[0]) + c0, e1 = (zr_[1] + zs_[1]) + c1,
                      e2 = (zr_[2] + zs_[2]) + c2;
          if (e0 * e0 + e1 * e1 + e2 * e2 > R2) continue;
        }
        int yr[3][2];
        const int nyr = candidates<Wrap>(windowed, p, 1, ny_, yr,
                                         [&](double& lo, double& hi) { win_.row(t, lo, hi); });
        for (int iy = 0; iy < nyr; ++iy)
          for (int y = yr[iy][0]; y <= yr[iy][1]; ++y) {
            const float s = Wrap::offset(p[1], y, cgf_[1]);
            const float b0 = M_[0][1] * s, b1 = M_[1][1] * s, b2 = M_[2][1] * s;
            {
              const float e0 = (zr_[0] + b0) + c0, e1 = (zr_[1] + b1) + c1,
                          e2 = (zr_[2] + b2) + c2;
              if (e0 * e0 + e1 * e1 + e2 * e2 > R2) continue;
            }
            int xr[3][2];
            const int nxr = candidates<Wrap>(
                windowed, p, 0, nx_, xr, [&](double& lo, double& hi) { win_.voxel(s, t, lo, hi); });
            const std::size_t rowBase = ((std::size_t)(z - 1) * ny_ + (y - 1)) * nx_;
            for (int ix = 0; ix < nxr; ++ix)
              for (int x = xr[ix][0]; x <= xr[ix][1]; ++x) {
                const float r = Wrap::offset(p[0], x, cgf_[0]);
                const float e0 = (M_[0][0] * r + b0) + c0;
                const float e1 = (M_[1][0] * r + b1) + c1;
                const float e2 = (M_[2][0] * r + b2) + c2;
                visit(rowBase + (std::size_t)(x - 1), e0 * e0 + e1 * e1 + e2 * e2);
              }
          }
      }
  }

 private:
  // The index ranges of axis d (n points) to visit: the whole axis, or with windows those
  // that may hold an offset in the window that `window` gives.
  template <class Wrap, class Window>
  int candidates(bool windowed, const float p[3], int d, int n, int out[3][2],
                 Window&& window) const {
    if (!windowed) {
      out[0][0] = 1;
      out[0][1] = n;
      return 1;
    }
    double lo, hi;
    window(lo, hi);
    return Wrap::ranges(p[d], cg_[d], n, lo, hi, out);
  }

  // Largest offset, in cell fractions, that a scan of the grid can test: infinite (no windows)
  // for a cell grid that is not positive.
  static double offsetBound(const std::vector<int>& cellGrid, int nx, int ny, int nz) {
    const int n[3] = {nx, ny, nz};
    double rho = 1.0;
    for (int d = 0; d < 3; ++d) {
      if (cellGrid[d] <= 0) return std::numeric_limits<double>::infinity();
      rho = std::max(rho, 1.0 + (double)n[d] / (double)cellGrid[d]);
    }
    return rho;
  }

  int nx_, ny_, nz_;
  OffsetWindows win_;
  float M_[3][3];
  float zr_[3], zs_[3];  // matrix columns 0 and 1 times a zero offset
  int cg_[3];
  float cgf_[3];
};

// Calls body(scan, planes, callingThread) once per plane class, with up to threads() threads:
// each call gets its own scan of the grid and one class of the planes, the calling thread the
// first class. A body that visits the atoms in their order then adds into each voxel in atom
// order, whatever the number of threads. The planes go in blocks of about 2 MB (as many as
// give each thread at least eight blocks), so that threads first touching fresh memory seldom
// share a page.
template <class Body>
void forEachPlaneClass(const std::vector<std::vector<float>>& fracToCart,
                       const std::vector<int>& cellGrid, int nx, int ny, int nz, Body&& body) {
  const int count = std::max(1, std::min(threads(), nz));
  const std::size_t planeBytes = std::max<std::size_t>(1, (std::size_t)std::max(nx, 0) *
                                                              (std::size_t)std::max(ny, 0) * sizeof(float));
  const std::size_t pageBlock = ((std::size_t(2) << 20) + planeBytes - 1) / planeBytes;
  const int block = (int)std::max<std::size_t>(
      1, std::min<std::size_t>(pageBlock, (std::size_t)std::max(nz, 0) / (8 * (std::size_t)count)));
  parallelFor((std::size_t)count, [&](std::size_t begin, std::size_t end) {
    for (std::size_t c = begin; c < end; ++c) {
      VoxelWindowScan scan(fracToCart, cellGrid, nx, ny, nz);
      body(scan, PlaneClass{(int)c, count, block}, c == 0);
    }
  });
}

}  // namespace detail
}  // namespace vornask
