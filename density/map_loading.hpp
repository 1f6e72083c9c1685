// Maps loaded from files and checked, with the reason when a file gives no usable map.
#pragma once

#include <string>

namespace vornask {

class ElectronDensity;

// Loads a map with readMRCandResize (resolution in Å, 0 derives it from the grid; the map's
// grid is kept). False with the reason when it cannot be loaded, or when what it holds cannot
// give numbers: a degenerate cell (lengths that are not finite and positive, angles that make no
// cell) or voxels that are NaN or infinite.
bool loadCheckedMap(const std::string& path, float resolution, ElectronDensity& map, std::string& reason);

}  // namespace vornask
