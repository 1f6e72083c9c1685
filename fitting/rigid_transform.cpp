// Rigid transforms of coordinates in double precision.
#include "rigid_transform.hpp"

#include <algorithm>
#include <cmath>

namespace vornask {

Vec3d rotate(const Mat3d& m, const Vec3d& x) {
  Vec3d r;
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * x[0] + m[i][1] * x[1] + m[i][2] * x[2];
  return r;
}

Vec3d transformPoint(const RigidMotion& t, const Vec3d& x) {
  Vec3d r = rotate(t.rotation, x);
  for (int i = 0; i < 3; ++i) r[i] += t.translation[i];
  return r;
}

Mat3d multiply(const Mat3d& a, const Mat3d& b) {
  Mat3d r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return r;
}

Mat3d transpose(const Mat3d& m) {
  Mat3d r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = m[j][i];
  return r;
}

// The result maps x to second.rotation (first.rotation x + first.translation) +
// second.translation, so its rotation is the product second * first and its translation is
// `first`'s translation moved by `second`.
RigidMotion compose(const RigidMotion& second, const RigidMotion& first) {
  RigidMotion r;
  r.rotation = multiply(second.rotation, first.rotation);
  r.translation = transformPoint(second, first.translation);
  return r;
}

namespace {

// K v equals the cross product w x v, so K^2 v = w x (w x v); seriesMatrix builds both rotations
// and Jacobians from these two powers.
Mat3d cross(const Vec3d& w) { return Mat3d{{{0, -w[2], w[1]}, {w[2], 0, -w[0]}, {-w[1], w[0], 0}}}; }

// I + a K + b K^2 with K the cross-product matrix of w.
Mat3d seriesMatrix(const Vec3d& w, double a, double b) {
  const Mat3d K = cross(w), K2 = multiply(K, K);
  Mat3d r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = (i == j ? 1.0 : 0.0) + a * K[i][j] + b * K2[i][j];
  return r;
}

}  // namespace

Mat3d rotationFromVector(const Vec3d& w) {
  const double t2 = w[0] * w[0] + w[1] * w[1] + w[2] * w[2], t = std::sqrt(t2);
  // Below 1e-4 rad the Taylor series replace sin(t)/t and (1 - cos t)/t^2, which would divide by
  // zero at t = 0; w = 0 gives a = 1, b = 0.5 and K = 0, so the identity.
  if (t < 1e-4) return seriesMatrix(w, 1.0 - t2 / 6.0, 0.5 - t2 / 24.0);
  return seriesMatrix(w, std::sin(t) / t, (1.0 - std::cos(t)) / t2);
}

Mat3d rotationVectorJacobian(const Vec3d& w) {
  const double t2 = w[0] * w[0] + w[1] * w[1] + w[2] * w[2], t = std::sqrt(t2);
  // Same coefficients as the rotation shifted one order: (1 - cos t)/t^2 and (t - sin t)/t^3,
  // whose limits at 0 are 1/2 and 1/6.
  if (t < 1e-4) return seriesMatrix(w, 0.5 - t2 / 24.0, 1.0 / 6.0 - t2 / 120.0);
  return seriesMatrix(w, (1.0 - std::cos(t)) / t2, (t - std::sin(t)) / (t2 * t));
}

double rotationAngle(const Mat3d& m) {
  // The trace of a rotation by theta is 1 + 2 cos theta; c is clamped so rounding past +-1 cannot
  // leave atan2's result out of 0 to pi.
  const double c = (m[0][0] + m[1][1] + m[2][2] - 1.0) / 2.0;
  // Near 0 the arc cosine loses digits; the antisymmetric part gives the sine.
  const double a = m[2][1] - m[1][2], b = m[0][2] - m[2][0], d = m[1][0] - m[0][1];
  const double s = 0.5 * std::sqrt(a * a + b * b + d * d);
  return std::atan2(s, std::clamp(c, -1.0, 1.0));
}

double quaternionAngle(const std::array<double, 4>& a, const std::array<double, 4>& b) {
  // The absolute dot product is the cosine of half the angle between the rotations; the absolute
  // value makes q and -q agree, and the min keeps acos from NaN when rounding exceeds 1.
  const double d = std::fabs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]);
  return 2.0 * std::acos(std::min(1.0, d));
}

// The entries assume |q| = 1; a non-unit q gives a matrix that is not a rotation.
Mat3d rotationFromQuaternion(const std::array<double, 4>& q) {
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  return Mat3d{{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

PointMoments pointMoments(const std::vector<Vec3d>& points) {
  PointMoments m;
  m.count = points.size();
  if (points.empty()) return m;
  for (const Vec3d& p : points)
    for (int i = 0; i < 3; ++i) m.centroid[i] += p[i];
  for (int i = 0; i < 3; ++i) m.centroid[i] /= (double)points.size();
  // The second pass needs the finished centroid, so the scatter is taken about the mean rather
  // than from raw sums.
  for (const Vec3d& p : points)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m.scatter[i][j] += (p[i] - m.centroid[i]) * (p[j] - m.centroid[j]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.scatter[i][j] /= (double)points.size();
  return m;
}

double placementRmsd(const PointMoments& m, const RigidMotion& a, const RigidMotion& b) {
  if (m.count == 0) return 0.0;
  // Each point x = centroid + y moves by D y + e with D = Ra - Rb and e the centroid's move;
  // the mean of |D y + e|^2 over points with mean y = 0 is tr(D S D^T) + |e|^2.
  Mat3d D{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) D[i][j] = a.rotation[i][j] - b.rotation[i][j];
  // Example: equal rotations and translations differing by 1 A give D = 0 and msd = 1, so an RMSD
  // of 1 A.
  const Vec3d ca = transformPoint(a, m.centroid), cb = transformPoint(b, m.centroid);
  double msd = 0.0;
  for (int i = 0; i < 3; ++i) {
    msd += (ca[i] - cb[i]) * (ca[i] - cb[i]);
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) msd += D[i][j] * m.scatter[j][k] * D[i][k];
  }
  // Rounding can leave the sum slightly below zero, so it is clamped before the square root.
  return std::sqrt(std::max(0.0, msd));
}

}  // namespace vornask
