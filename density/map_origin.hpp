// Where a map lies in space: the Cartesian position of its first grid point.
#pragma once

#include <array>

#include "electron_density.hpp"

namespace vornask {

// The position in Å of the point at index (1, 1, 1) of `map.density`: fracToCart times the
// fractional coordinates gridOrigin / cellGrid, in double (an axis with no cell grid counts 0).
// This is the origin the MRC ORIGIN field records for a map whose start indices are 0.
std::array<double, 3> mapOrigin(const ElectronDensity& map);

}  // namespace vornask
