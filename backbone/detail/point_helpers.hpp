// Small point helpers shared by the backbone routines: distances, dihedrals and angles in degrees.
#pragma once

#include <algorithm>
#include <cmath>

#include "../../geometry/constants.hpp"
#include "../../geometry/point3.hpp"

namespace vornask {
namespace detail {

// |a - b| in float.
inline float dist(point3d a, point3d b) { return norm(minu(a, b)); }

// The float dihedral a-b-c-d in degrees, [0, 360).
inline float tau(point3d a, point3d b, point3d c, point3d d) {
  return phi(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, d.x, d.y, d.z);
}

// A dihedral shifted by half a turn: values up to 180 gain 180, larger ones lose 180.
inline float shifted(float t) { return t <= 180.0f ? t + 180.0f : t - 180.0f; }

// Angle between two vectors in degrees, with the arc cosine in double: the cosine in float,
// clamped to [-1, 1] (a cosine that is not a number counts as 1), acos in double, times 180, divided
// by the single-precision pi. 0 when either vector is shorter than 1e-7.
inline double angleDeg(point3d a, point3d b) {
  const float la = norm(a), lb = norm(b);
  if (la < 1e-7f || lb < 1e-7f) return 0.0;
  float c = dotv(a, b) / la / lb;
  c = std::max(-1.0f, std::min(1.0f, c));
  return std::acos(static_cast<double>(c)) * 180.0 / kPiAsDouble;
}

// Angle between two vectors in degrees from angv (radians, arc cosine in float), widened to double,
// times 180, divided by the single-precision pi.
inline double angvDeg(point3d a, point3d b) { return static_cast<double>(angv(a, b)) * 180.0 / kPiAsDouble; }

}  // namespace detail
}  // namespace vornask
