// Writing a density map as an MRC/CCP4 map file: on its own grid, or on the grid box of the map
// file it was loaded from.
#pragma once

#include <string>
#include <vector>

#include "electron_density.hpp"
#include "map_header.hpp"

namespace vornask {

// ElectronDensity::writeMRC(filename) is declared and documented with the class.

// The values of `map` on the grid box of the map file whose head is `like`, in that file's
// storage order (columns fastest, then rows, then sections, along its MAPC/MAPR/MAPS axes).
// `map` is that file as loaded, expanded to its unit cell (density has cellGrid points along
// each axis), with density replaced by new values: a box point at grid index i along an axis
// reads the map's index i, and past the cell the same point of the next cell (the map is
// periodic). False with the reason when `map` is not on that file's unit cell grid.
bool valuesOnMapBox(const ElectronDensity& map, const MapFileHead& like, std::vector<float>& values,
                    std::string& reason);

// Writes `values` (from valuesOnMapBox) as an MRC map on the box of `like`: its header and
// extended header byte for byte, in its byte order, but for DMIN, DMAX, DMEAN and RMS of the
// new values, NSYMBT 0 when the file's count was bogus, the interval counts and axis order the
// reader repaired, and one more label, `label` (cut at 80 characters, unprintable characters as
// '?'), the tenth when the file had ten. False with the reason when the file cannot be written.
bool writeMRCOnMapBox(const MapFileHead& like, const std::vector<float>& values, const std::string& label,
                      const std::string& filename, std::string& reason);

}  // namespace vornask
