// Model densities for the global search's translational scan.
#include "scan_density.hpp"

#include <algorithm>
#include <cmath>

namespace vornask {

ScanDensity::ScanDensity(const ElectronDensity& map, const ScanGrid& grid, const std::vector<double>& weights,
                         const std::vector<double>& widths) {
  periodic_ = true;
  for (int d = 0; d < 3; ++d) {
    n_[d] = grid.extent[d];
    cellGrid_[d] = grid.cellGrid[d];
    origin_[d] = grid.origin[d];
    periodic_ = periodic_ && n_[d] == cellGrid_[d];
    for (int j = 0; j < 3; ++j) {
      toFrac_[d][j] = map.cartToFrac[d][j];
      toCart_[d][j] = map.fracToCart[d][j];
    }
  }
  orthogonal_ = true;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (i != j && std::fabs(toCart_[i][j]) > 1e-6 * std::fabs(toCart_[i][i])) orthogonal_ = false;
  // With B factors 0 no blob is sharper than the map's resolution allows.
  const float kmax = (float)(39.47841760435743 / (double)map.resolutionBlurB);
  float largest = 0;
  blobs_.resize(weights.size());
  for (std::size_t a = 0; a < weights.size(); ++a) {
    Blob& b = blobs_[a];
    b.k = std::min((float)(9.869604401089358 / widths[a]), kmax);
    b.C = (float)std::pow((double)b.k, 1.5) * (float)weights[a];
    b.r2 = b.C < 1e-6f ? -1.0f : (float)(((double)std::log(b.C) + 9.210340371976182) / (double)b.k);
    largest = std::max(largest, b.r2);
  }
  // A fractional offset f along axis d reaches |f| <= r |row d of cartToFrac|.
  for (int d = 0; d < 3; ++d)
    reach_[d] = cellGrid_[d] * std::sqrt(toFrac_[d][0] * toFrac_[d][0] + toFrac_[d][1] * toFrac_[d][1] +
                                         toFrac_[d][2] * toFrac_[d][2]);
}

void ScanDensity::draw(const std::vector<Vec3d>& xyz, FArray3D<float>& rho) const {
  rho.dimension(n_[0], n_[1], n_[2]);
  rho = 0.0f;
  float* out = &rho(1, 1, 1);
  const std::size_t nx = (std::size_t)n_[0], nxy = nx * (std::size_t)n_[1];
  constexpr int kMost = 128;  // grid points per axis of one blob's box (a blob wider is cut)
  float row[3][kMost], gauss[3][kMost];
  int index[3][kMost];
  for (std::size_t a = 0; a < blobs_.size() && a < xyz.size(); ++a) {
    const Blob& b = blobs_[a];
    if (!(b.r2 > 0)) continue;
    const float r = std::sqrt(b.r2);
    double p[3];  // 0-based grid position
    for (int d = 0; d < 3; ++d)
      p[d] = cellGrid_[d] * (toFrac_[d][0] * xyz[a][0] + toFrac_[d][1] * xyz[a][1] + toFrac_[d][2] * xyz[a][2]) -
             origin_[d];
    int lo[3], count[3];
    bool empty = false;
    for (int d = 0; d < 3; ++d) {
      const double w = r * reach_[d];
      if (periodic_) p[d] -= n_[d] * std::floor(p[d] / n_[d]);
      if (!(p[d] > -w - 1 && p[d] < n_[d] + w + 1)) empty = true;  // also NaN
      if (empty) break;
      lo[d] = (int)std::ceil(p[d] - w);
      count[d] = std::min(kMost, (int)std::floor(p[d] + w) - lo[d] + 1);
      int kept = 0;
      for (int i = 0; i < count[d]; ++i) {
        int g = lo[d] + i;
        if (periodic_) {  // p is in [0, n), so one cell length brings g into the grid
          while (g < 0) g += n_[d];
          while (g >= n_[d]) g -= n_[d];
        } else if (g < 0 || g >= n_[d]) {
          continue;
        }
        index[d][kept] = g;
        // The grid offset; on an orthogonal cell its squared length in A and its row of the blob
        // (the blob is then the product of its three rows).
        row[d][kept] = (float)(lo[d] + i - p[d]);
        const double e = (lo[d] + i - p[d]) / cellGrid_[d] * toCart_[d][d];
        if (orthogonal_) {
          row[d][kept] = (float)(e * e);
          gauss[d][kept] = std::exp(-b.k * row[d][kept]);
        }
        ++kept;
      }
      count[d] = kept;
      empty = empty || kept == 0;
    }
    if (empty) continue;
    if (orthogonal_) {
      for (int z = 0; z < count[2]; ++z) {
        const float dz = row[2][z];
        if (dz > b.r2) continue;
        for (int y = 0; y < count[1]; ++y) {
          const float dyz = dz + row[1][y];
          if (dyz > b.r2) continue;
          const float cyz = b.C * gauss[2][z] * gauss[1][y];
          float* line = out + (std::size_t)index[2][z] * nxy + (std::size_t)index[1][y] * nx;
          for (int x = 0; x < count[0]; ++x)
            if (dyz + row[0][x] <= b.r2) line[index[0][x]] += cyz * gauss[0][x];
        }
      }
      continue;
    }
    for (int z = 0; z < count[2]; ++z)
      for (int y = 0; y < count[1]; ++y) {
        float* line = out + (std::size_t)index[2][z] * nxy + (std::size_t)index[1][y] * nx;
        for (int x = 0; x < count[0]; ++x) {
          const double f[3] = {row[0][x] / (double)cellGrid_[0], row[1][y] / (double)cellGrid_[1],
                               row[2][z] / (double)cellGrid_[2]};
          float d2 = 0;
          for (int i = 0; i < 3; ++i) {
            const double e = toCart_[i][0] * f[0] + toCart_[i][1] * f[1] + toCart_[i][2] * f[2];
            d2 += (float)(e * e);
          }
          if (d2 <= b.r2) line[index[0][x]] += b.C * std::exp(-b.k * d2);
        }
      }
  }
}

}  // namespace vornask
