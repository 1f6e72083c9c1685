// Expansion (or cropping) of a density map to exactly one unit cell, filled through symmetry.
#pragma once

#include <cstdint>

#include "electron_density.hpp"
#include "grid_limits.hpp"

namespace vornask {

// ElectronDensity::expandToUnitCell() is declared with the class. It keeps the part of the map
// inside the cellGrid box starting at gridOrigin and fills every other point from the old map
// through symmOps (nearest grid point, later operators overwrite earlier ones). With optDebug
// it writes "rho_before_expand.mrc" and "rho_after_expand.mrc" into the current directory.
// A cellGrid with a size below 1 or more than maxUnitCellGridPoints() points prints an error
// and leaves the map unchanged.

// True when every size is at least 1 and their product is at most `limit` (no overflow).
inline bool gridSizeWithin(int n0, int n1, int n2, int64_t limit) {
  if (n0 < 1 || n1 < 1 || n2 < 1) return false;
  const int64_t plane = (int64_t)n0 * n1;  // below 2^62
  return plane <= limit && plane * n2 <= limit;
}

}  // namespace vornask
