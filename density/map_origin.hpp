// Where a map lies in space: the Cartesian position of its first grid point.
#pragma once

#include <array>

#include "electron_density.hpp"

namespace vornask {

// The position in Å of the point at index (1, 1, 1) of `map.density`: the fractional
// coordinates gridOrigin / cellGrid in the Cartesian frame of fracToCart, computed in double
// from the cell (so 10 of 40 intervals of a 60 Å orthogonal cell give 15, not 14.999999); an
// axis with no cell grid counts 0. This is the origin the MRC ORIGIN field records for a map
// whose start indices are 0.
std::array<double, 3> mapOrigin(const ElectronDensity& map);

}  // namespace vornask
