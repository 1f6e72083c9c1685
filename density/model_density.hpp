// Model density simulation: Gaussian atom blobs and an atom mask on the grid of a density map.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "../structure/model.hpp"
#include "electron_density.hpp"

namespace vornask {

// The simulation itself is ElectronDensity::calcRhoC (poseCoord list), calcRhoCx and calcRhoCy
// (Model), declared and documented with the class. Each atom is C exp(-k d^2) with
// k = pi^2 / (damped B + element width), capped by the map's blur limit, and C = weight k^1.5;
// the mask is 1 within each atom's mask radius, optionally smoothed in reciprocal space.

// True when some atom of some residue's atoms list has B > 0.
bool pose_has_nonzero_Bs(const Model& pose);
// True when some record has B > 0.
bool pose_has_nonzero_Bs(const std::vector<poseCoord>& pose);

// Soft upper limit of B factors, in A^2 and as a quarter of a B value: B^2/4 below 1, B/4 up
// to limit - 10, a parabola joining limit/4 at the limit, limit/4 above; 0 below 0.
// For example dampBFactor(95, 100) = 24.375 and dampBFactor(150, 100) = 25.
float dampBFactor(float B, float limit);

// The mask of calcRhoC atom by atom, without a pass over the whole grid: for each atom of `pose`
// that calcRhoC(pose, blur, rhoC, mask, fixedMaskB, BUpperLimit, forceMask) rasterises, calls
// visit(atom index, linear voxel index) for every voxel it sets to 1 in the mask (before any
// smoothing), atoms in input order. Returns the number of atoms outside the map's box (a grid
// position below 1 or above cellGrid along some axis, or not a number), which calcRhoC leaves out.
std::size_t forEachAtomMaskVoxel(const ElectronDensity& map, const std::vector<poseCoord>& pose,
                                 float fixedMaskB, float BUpperLimit, float forceMask,
                                 const std::function<void(std::size_t, std::size_t)>& visit);

}  // namespace vornask
