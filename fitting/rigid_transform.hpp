// Rigid transforms of coordinates in double precision: rotation vectors, composition, angles.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace vornask {

using Vec3d = std::array<double, 3>;
using Mat3d = std::array<Vec3d, 3>;  // rows

// x' = rotation x + translation, lengths in A.
struct RigidMotion {
  Mat3d rotation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  Vec3d translation{0, 0, 0};
};

Vec3d transformPoint(const RigidMotion& t, const Vec3d& x);
Vec3d rotate(const Mat3d& m, const Vec3d& x);
Mat3d multiply(const Mat3d& a, const Mat3d& b);
Mat3d transpose(const Mat3d& m);
// The transform that applies `first`, then `second`.
RigidMotion compose(const RigidMotion& second, const RigidMotion& first);
// Rotation about the axis of `w` by |w| radians (Rodrigues' formula; the series near 0).
Mat3d rotationFromVector(const Vec3d& w);
// The left Jacobian of the rotation vector: rotationFromVector(w + e) = rotationFromVector(J e)
// rotationFromVector(w) to first order in e.
Mat3d rotationVectorJacobian(const Vec3d& w);
// Rotation angle of a rotation matrix in radians, 0 to pi.
double rotationAngle(const Mat3d& m);
// Rotation angle in radians between two unit quaternions (w, x, y, z), 0 to pi; q and -q are
// the same rotation.
double quaternionAngle(const std::array<double, 4>& a, const std::array<double, 4>& b);
// Rotation matrix of a unit quaternion (w, x, y, z).
Mat3d rotationFromQuaternion(const std::array<double, 4>& q);

// Second moments of a point set about its centroid, for the RMSD between two rigid placements
// of the same points in constant time.
struct PointMoments {
  std::size_t count = 0;
  Vec3d centroid{0, 0, 0};
  Mat3d scatter{};  // mean of (x - centroid)(x - centroid)^T
};
PointMoments pointMoments(const std::vector<Vec3d>& points);
// RMSD between the points placed by `a` and by `b`; 0 for no points.
double placementRmsd(const PointMoments& m, const RigidMotion& a, const RigidMotion& b);

}  // namespace vornask
