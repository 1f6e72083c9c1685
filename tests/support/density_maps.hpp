// Small maps and atoms for density tests.
#pragma once

#include <string>
#include <vector>

#include "density/electron_density.hpp"
#include "structure/model.hpp"

namespace vk_test {

// A map of the whole cell: edges `dim` in Å, angles in degrees, `grid` points along each edge,
// origin at grid point 0, every voxel 0, the cell matrices computed.
inline vornask::ElectronDensity cellMap(const std::vector<float>& dim, const std::vector<float>& angles,
                                        const std::vector<int>& grid) {
  vornask::ElectronDensity m;
  m.cellDim = dim;
  m.cellAngles = angles;
  m.computeCrystParams();
  m.cellGrid = grid;
  m.gridOrigin = {0, 0, 0};
  m.density.dimension(grid[0], grid[1], grid[2]);
  m.density = 0.0f;
  return m;
}

// An atom at (x, y, z) Å with B factor `B` and element `elt`.
inline vornask::poseCoord poseAtom(float x, float y, float z, float B, const std::string& elt) {
  vornask::poseCoord p;
  p.xyz = {x, y, z};
  p.B = B;
  p.elt = elt;
  return p;
}

}  // namespace vk_test
