// A random bond vector of given length, its direction uniform over the sphere.
#pragma once

#include <cmath>

#include "../../geometry/constants.hpp"
#include "../../geometry/random.hpp"

namespace vornask {
namespace detail {

// v = len (sin(theta) cos(phi), sin(theta) sin(phi), cos(theta)) from two randf0and1 draws u and w:
// theta = acos(1 - 2u) (in double, rounded to float), phi = 6.2831852 w (rounded to float).
inline void randomBond(float len, float v[3]) {
  const double u = randf0and1();
  const float theta = static_cast<float>(std::acos(1.0 - 2.0 * u));
  const double w = randf0and1();
  const float ph = static_cast<float>((2.0 * kPiEightDigits) * w);
  const float st = std::sin(theta);
  v[0] = len * (st * std::cos(ph));
  v[1] = len * (st * std::sin(ph));
  v[2] = len * std::cos(theta);
}

}  // namespace detail
}  // namespace vornask
