// Model density simulation: Gaussian atom blobs and an atom mask on the grid of a density map.
#pragma once

#include <vector>

#include "../structure/model.hpp"
#include "electron_density.hpp"

namespace vornask {

// The simulation itself is ElectronDensity::calcRhoC (poseCoord list), calcRhoCx and calcRhoCy
// (Model), implemented in model_density.cpp. Each atom is C exp(-k d^2) with
// k = pi^2 / (damped B + element width) capped by the map's blur limit and C = weight k^1.5;
// the mask is 1 within each atom's mask radius, optionally smoothed by exp(-S^2 blur^2) in
// reciprocal space.
//
// Only the z planes, y rows and x voxels that can lie within an atom's mask radius are
// visited: each atom's candidate index range is derived from the cell matrix with a margin
// above float rounding, and the plane, row and voxel tests are then applied unchanged, so the
// grids equal those of a scan over the whole grid bit for bit.
//
// Mask smoothing indexes the reciprocal grid over the mask's own index ranges. When the map
// has cellGrid[d] points along axis d (as after loading) a point's frequency is the signed
// index over cellGrid[d]; for any other shape the frequency of an n-point axis is scaled by
// cellGrid[d] / n, which is the same Gaussian blur on a grid of the map's voxel spacing.

// True when some atom of some residue's atoms list has B > 0.
bool pose_has_nonzero_Bs(const Model& pose);
// True when some record has B > 0.
bool pose_has_nonzero_Bs(const std::vector<poseCoord>& pose);

// Soft upper limit of B factors, as a quarter of a B value: B^2/4 below 1, B/4 up to
// limit - 10, a parabola joining limit/4 at the limit, limit/4 above; 0 below 0.
float dampBFactor(float B, float limit);

namespace density_detail {

// Squared reciprocal length of (h, k, l) in the map's reciprocal cell, in float.
float reciprocalLength2(const ElectronDensity& map, float h, float k, float l);

// Candidate windows of cell-fraction offsets (r, s, t) whose Cartesian offset
// fracToCart x (r, s, t) may have a squared length within a radius, for the plane test
// (0, 0, t), the row test (0, s, t) and the voxel test (r, s, t). The windows are wider than
// the float tests by a margin that covers their rounding, so a test can only pass inside.
class OffsetWindows {
 public:
  // rho bounds the size of any offset the caller will test, in cell fractions.
  OffsetWindows(const std::vector<std::vector<float>>& fracToCart, double rho);
  // False when the matrix is not finite or degenerate: then scan the whole grid.
  bool usable() const { return usable_; }
  // Sets the squared radius (finite, >= 0).
  void setRadius2(float r2);
  void plane(double& lo, double& hi) const;
  void row(float t, double& lo, double& hi) const;
  void voxel(float s, float t, double& lo, double& hi) const;

 private:
  bool usable_ = false;
  double col_[3][3] = {};  // columns of fracToCart
  double norm2_[3] = {};
  double maxRowSum_ = 0.0;
  double rho_ = 1.0;
  double rexp2_ = 0.0;
};

// Indices i in 1..n with (p - i) / cg in [lo, hi], widened by one index on each side:
// [ilo, ihi], empty when ilo > ihi.
void indexRange(float p, int cg, int n, double lo, double hi, int& ilo, int& ihi);

}  // namespace density_detail

}  // namespace vornask
