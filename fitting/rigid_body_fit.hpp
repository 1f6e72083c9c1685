// The overlap score of atoms with a map's cubic B-spline interpolant, and the local rigid-body
// fit that maximises it.
#pragma once

#include <array>
#include <vector>

#include "../arrays/farray.hpp"
#include "../density/electron_density.hpp"
#include "rigid_transform.hpp"

namespace vornask {

// The map as a smooth function of Cartesian position: the cubic B-spline interpolant of its
// values (the library's prefilter, spline_coeffs, and interp3 / grad3). Periodic in the unit
// cell when the map covers it (extents equal to cellGrid, as every loaded map does); otherwise
// 0, with a zero gradient, outside the box of grid points.
class MapInterpolant {
 public:
  // Computes the spline coefficients of the whole map (threads() threads; the same values for
  // any count). The map must have its cell matrices (a loaded or set-up map).
  explicit MapInterpolant(const ElectronDensity& map);
  // Value at x (A); with `gradient`, also the gradient per A.
  double value(const Vec3d& x, Vec3d* gradient) const;
  bool periodic() const { return periodic_; }
  // True when x lies in the box of grid points (positions 1 to cellGrid along each axis in the
  // map's 1-based indices), where the model density takes atoms.
  bool insideBox(const Vec3d& x) const;

 private:
  FArray3D<double> coeffs_;
  int dims_[3] = {0, 0, 0};  // spline axes: third, second, first index of the map
  int extent_[3] = {0, 0, 0};  // map extents along x, y, z
  int cellGrid_[3] = {0, 0, 0};
  Mat3d toGrid_{};           // Cartesian -> 0-based grid coordinates (x, y, z), before the origin
  Vec3d origin_{0, 0, 0};
  bool periodic_ = false;
};

// The atoms of one rigid body and their weights.
struct RigidBody {
  std::vector<Vec3d> xyz;      // A
  std::vector<double> weight;  // scattering weight of each atom
};

// Centroid of the body's atoms (unweighted); (0, 0, 0) for none.
Vec3d bodyCentroid(const RigidBody& body);

// Overlap score of the body moved by the rotation vector w (radians, params[0..2]) about the
// centre c and the translation t (A, params[3..5]): S = sum_a weight_a m(R(w) (x_a - c) + c + t).
// With `gradient`, also dS/d(params) (per radian of w, per A of t). Per-atom terms are computed
// on threads() threads and summed in atom order, so the value does not depend on the count.
double rigidOverlap(const MapInterpolant& map, const RigidBody& body, const Vec3d& centre,
                    const std::array<double, 6>& params, std::array<double, 6>* gradient);

// Outcome of a local fit. `transform` maps the body's given coordinates to their fitted ones.
struct LocalFit {
  RigidMotion transform;
  double overlapBefore = 0;
  double overlap = 0;
  int iterations = 0;      // quasi-Newton steps taken
  bool converged = false;  // false: stopped by the iteration limit
};

// Maximises the overlap score from the body's current pose over a rotation about its centroid
// and a translation: BFGS steps on the six parameters (the rotation scaled by the body's radius
// of gyration, so that both move atoms by comparable lengths) with a backtracking line search
// and the analytic gradient. Stops when a step moves no atom by more than `tolerance` A
// (converged), or after `maxIterations` steps (not converged). A body with no atoms, or whose
// score has no gradient (outside a map that does not cover its cell), stays where it is.
LocalFit fitRigidBody(const MapInterpolant& map, const RigidBody& body, int maxIterations,
                      double tolerance = 0.001);

}  // namespace vornask
