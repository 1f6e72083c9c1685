// Writing a density map as a little-endian MRC/CCP4 map file.
#pragma once

// ElectronDensity::writeMRC(filename) is declared with the class.
//
// Layout: a 1024-byte header (extent, MODE 2, start indices, cell grid, cell, MAPC/MAPR/MAPS
// 1, 2, 3, fixed DMIN/DMAX/DMEAN of -100, 100, 0, no symmetry records, ORIGIN, "MAP DD  ")
// followed by the values as 32-bit little-endian floats, x fastest. The start indices are the
// integer parts (rounded down) of gridOrigin, clamped to the int range (0 for a value that is
// not a number); with useAltOrigin the origin goes into ORIGIN as Cartesian coordinates instead.
#include "electron_density.hpp"

namespace vornask {

}  // namespace vornask
