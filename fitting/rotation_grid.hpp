// Near-uniform grids of rotations for orientation searches.
#pragma once

#include <array>
#include <vector>

#include "rigid_transform.hpp"

namespace vornask {

// Method: the equi-angular cubed 3-sphere. A rotation is a unit quaternion q, with q and -q the
// same rotation. The quaternions whose largest component (in absolute value) is component i,
// taken positive, form one of four cells: q_i = 1 and q_j = tan(a_j) for the three other
// components, a_j in [-pi/4, pi/4], normalised. Each of the three angles of a cell is cut into
// n equal intervals and the grid holds the centre of every box: 4 n^3 rotations, with
// n = ceil(sqrt(3) pi / (2 step)) so that every rotation lies within `step` (rotation angle) of
// some grid rotation. Steps of 10, 15, 20 and 30 degrees give n = 16, 11, 8, 6: 16384, 5324,
// 2048 and 864 rotations.
//
// Number of divisions n per cell angle for an angular step in degrees (clamped to 0.5 to 180).
int rotationGridDivisions(double stepDegrees);
// The grid's unit quaternions (w, x, y, z), cell after cell, in a fixed order.
std::vector<std::array<double, 4>> rotationGridQuaternions(double stepDegrees);
// The same as rotation matrices.
std::vector<Mat3d> rotationGrid(double stepDegrees);

}  // namespace vornask
