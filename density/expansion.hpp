// Expansion (or cropping) of a density map to exactly one unit cell, filled through symmetry.
#pragma once

#include "electron_density.hpp"
#include "grid_limits.hpp"

namespace vornask {

// ElectronDensity::expandToUnitCell() is declared with the class. It keeps the part of the map
// inside the cellGrid box starting at gridOrigin and fills every other point from the old map
// through symmOps (nearest grid point, later operators overwrite earlier ones). With optDebug
// it writes "rho_before_expand.mrc" and "rho_after_expand.mrc" into the current directory.
// A cellGrid with a size below 1 or more than maxUnitCellGridPoints() points prints an error
// and leaves the map unchanged.

}  // namespace vornask
