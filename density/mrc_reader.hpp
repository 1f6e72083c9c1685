// Loading a density map from an MRC/CCP4 map file (mode 2, either byte order).
#pragma once

#include "electron_density.hpp"

namespace vornask {

// ElectronDensity::readMRCandResize(filename, reso, gridSpacing) and its stream overload are
// declared and documented with the class.
//
// A map file is outside input. Besides the format's own checks, a load is refused (message
// ending "Not loading map.", result false) when:
//   - NC, NR or NS is below 1, or the data block (4 * NC * NR * NS bytes) cannot fit the file
//     ("File appears truncated ...");
//   - NSYMBT is negative (the data would start inside the header);
//   - NX, NY or NZ is below 1 after the interval fix, or the unit-cell grid has more than
//     maxUnitCellGridPoints() points;
//   - MAPC, MAPR, MAPS are not a permutation of 1, 2, 3 (all zero is repaired to 1, 2, 3);
//   - a symmetry record cannot be read;
//   - memory for the map cannot be had.
// Symmetry records with a denominator that would need a grid multiple above 10000 (an infinite,
// huge or tiny one) fall back to P1 like any other malformed record.

}  // namespace vornask
