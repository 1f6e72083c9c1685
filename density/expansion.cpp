// Expansion (or cropping) of a density map to exactly one unit cell, filled through symmetry.
#include "expansion.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

#include "../geometry/vector_algebra.hpp"  // MatrixTimesTransVector, vectorsum
#include "detail/map_helpers.hpp"
#include "grid_limits.hpp"
#include "resampling.hpp"  // pos_mod
#include "../core/messages.hpp"

namespace vornask {

namespace {

// Writes `map` as a debug map with 1 A voxels and its own extents as the cell.
void writeDebugMap(const FArray3D<float>& map, const char* filename) {
  ElectronDensity tmp;
  tmp.init();
  tmp.isLoaded = true;
  tmp.gridOrigin = {0, 0, 0};
  tmp.cellGrid = {map.u1(), map.u2(), map.u3()};
  tmp.cellDim = {(float)map.u1(), (float)map.u2(), (float)map.u3()};
  tmp.cellAngles = {90, 90, 90};
  tmp.density = map;
  tmp.writeMRC(filename);
}

}  // namespace

void ElectronDensity::expandToUnitCell() {
  const int E[3] = {density.u1(), density.u2(), density.u3()};
  const int G[3] = {cellGrid[0], cellGrid[1], cellGrid[2]};
  if (E[0] == G[0] && E[1] == G[1] && E[2] == G[2]) return;
  if (!detail::gridSizeWithin(G[0], G[1], G[2], maxUnitCellGridPoints())) {
    detail::Message(MessageLevel::error) << "Error, expandToUnitCell() unit cell grid " << G[0] << " x " << G[1] << " x "
              << G[2] << " is invalid or too large." << '\n';
    return;
  }

  FArray3D<float> newMap;
  newMap.dimension(G[0], G[1], G[2]);
  newMap = 0.0f;

  const int M[3] = {std::min(G[0], E[0]), std::min(G[1], E[1]), std::min(G[2], E[2])};
  for (int z = 1; z <= M[2]; ++z)
    for (int y = 1; y <= M[1]; ++y)
      for (int x = 1; x <= M[0]; ++x) newMap(x, y, z) = density(x, y, z);

  // Each point outside the copied box depends only on the old map, so the points may be
  // visited in storage order; per point the operators are applied in list order.
  if (!symmOps.empty()) {
    std::vector<float> p(3), rp(3), q(3);
    for (int z = 1; z <= G[2]; ++z) {
      for (int y = 1; y <= G[1]; ++y) {
        for (int x = 1; x <= G[0]; ++x) {
          if (x <= M[0] && y <= M[1] && z <= M[2]) continue;
          const int idx[3] = {x, y, z};
          for (int d = 0; d < 3; ++d) p[d] = ((float)idx[d] + gridOrigin[d] - 1.0f) / (float)G[d];
          for (const RT& op : symmOps) {
            MatrixTimesTransVector(op.rotation, p, rp);
            vectorsum(rp, op.translation, q);
            int s[3];
            bool inside = true;
            for (int d = 0; d < 3 && inside; ++d) {
              const double g = std::floor((double)((float)G[d] * q[d]) + 0.5 - (double)gridOrigin[d]);
              if (!std::isfinite(g)) {
                inside = false;
                break;
              }
              s[d] = (int)pos_mod(g, (double)G[d]) + 1;
              inside = s[d] <= M[d];
            }
            if (inside) newMap(x, y, z) = density(s[0], s[1], s[2]);
          }
        }
      }
    }
  }

  debug = optDebug;
  if (debug) {
    writeDebugMap(density, "rho_before_expand.mrc");
    writeDebugMap(newMap, "rho_after_expand.mrc");
  }

  density = std::move(newMap);
}

}  // namespace vornask
