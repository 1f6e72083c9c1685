// Near-uniform grids of rotations: the equi-angular cubed 3-sphere.
#include "rotation_grid.hpp"

#include <algorithm>
#include <cmath>

namespace vornask {

namespace {
constexpr double kPi = 3.141592653589793;
}  // namespace

int rotationGridDivisions(double stepDegrees) {
  if (!(stepDegrees >= 0.5)) stepDegrees = 0.5;
  stepDegrees = std::min(stepDegrees, 180.0);
  const double step = stepDegrees * kPi / 180.0;
  // Within a box each angle is at most half an interval from the centre and the cell's map to
  // the sphere stretches no length, so a rotation is within sqrt(3) (pi/2) / n of the centre
  // (rotation angles are twice the quaternion angles).
  return std::max(1, (int)std::ceil(std::sqrt(3.0) * kPi / (2.0 * step) - 1e-9));
}

std::vector<std::array<double, 4>> rotationGridQuaternions(double stepDegrees) {
  const int n = rotationGridDivisions(stepDegrees);
  std::vector<double> t(n);
  for (int k = 0; k < n; ++k) t[k] = std::tan(-kPi / 4 + (k + 0.5) * (kPi / 2) / n);
  std::vector<std::array<double, 4>> q;
  q.reserve(4 * (std::size_t)n * n * n);
  for (int cell = 0; cell < 4; ++cell)
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b)
        for (int c = 0; c < n; ++c) {
          std::array<double, 4> v;
          const double others[3] = {t[a], t[b], t[c]};
          for (int i = 0, j = 0; i < 4; ++i) v[i] = i == cell ? 1.0 : others[j++];
          const double norm = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
          for (double& x : v) x /= norm;
          q.push_back(v);
        }
  return q;
}

std::vector<Mat3d> rotationGrid(double stepDegrees) {
  const std::vector<std::array<double, 4>> q = rotationGridQuaternions(stepDegrees);
  std::vector<Mat3d> r;
  r.reserve(q.size());
  for (const auto& x : q) r.push_back(rotationFromQuaternion(x));
  return r;
}

}  // namespace vornask
