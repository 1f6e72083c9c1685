// Where a map lies in space: the Cartesian position of its first grid point.
#include "map_origin.hpp"

#include <algorithm>
#include <cmath>

namespace vornask {

namespace {

// Cosine and sine of an angle in degrees, exact at the right angle (a float cos(90°) is not 0,
// and an orthogonal cell's origin would move by parts of a micro-ångström).
double cosDegrees(double a) { return a == 90.0 ? 0.0 : std::cos(a * 3.14159265358979323846 / 180.0); }
double sinDegrees(double a) { return a == 90.0 ? 1.0 : std::sin(a * 3.14159265358979323846 / 180.0); }

}  // namespace

std::array<double, 3> mapOrigin(const ElectronDensity& map) {
  std::array<double, 3> at = {0, 0, 0};
  if (map.cellDim.size() < 3 || map.cellAngles.size() < 3 || map.cellGrid.size() < 3 || map.gridOrigin.size() < 3)
    return at;
  // The frame of computeCrystParams (x along a, y in the a-b plane), in double.
  const double a = map.cellDim[0], b = map.cellDim[1], c = map.cellDim[2];
  const double ca = cosDegrees(map.cellAngles[0]), cb = cosDegrees(map.cellAngles[1]),
               cg = cosDegrees(map.cellAngles[2]);
  const double sb = sinDegrees(map.cellAngles[1]), sg = sinDegrees(map.cellAngles[2]);
  if (sg == 0 || sb == 0) return at;
  const double l = (cb * cg - ca) / (sb * sg);
  const double m[3][3] = {{a, b * cg, c * cb},
                          {0, b * sg, c * (ca - cb * cg) / sg},
                          {0, 0, c * sb * std::sqrt(std::max(0.0, 1 - l * l))}};
  for (int j = 0; j < 3; ++j) {
    if (map.cellGrid[j] == 0) continue;
    // Length times index over the grid: a whole number of voxels of a whole cell stays exact.
    for (int i = 0; i < 3; ++i) at[i] += m[i][j] * (double)map.gridOrigin[j] / (double)map.cellGrid[j];
  }
  return at;
}

}  // namespace vornask
