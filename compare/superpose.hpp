// Optimal rigid superposition of paired point sets, in double: RMSD by the quaternion
// characteristic polynomial (QCP) and the rotation from the quaternion key matrix.
#pragma once

#include <cstddef>

namespace vornask {

// x' = rotation * x + translation maps the moving set onto the fixed one.
struct RigidTransform {
  double rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double translation[3] = {0, 0, 0};
};

// Sums of a centred pair set that the optimal superposition depends on: the 3x3 correlation
// S[j][k] = sum of moving_j * fixed_k and the squared norms of both sets.
struct PairMoments {
  double S[3][3] = {};
  double movingNorm2 = 0;
  double fixedNorm2 = 0;
  std::size_t n = 0;
};

// Sum of squared norms of n centred points, one coordinate array per axis (summed in index order).
double centredNorm2(const double* x, const double* y, const double* z, std::size_t n);

// Moments of two sets given centred, one coordinate array per axis (structure of arrays), with
// their centredNorm2, so that a program comparing many sets centres each once. Each of the nine
// sums of S is kept in four interleaved partial sums (indices modulo 4, added in order at the
// end), which lets them run four at a time.
PairMoments centredMoments(const double* movX, const double* movY, const double* movZ, double movNorm2,
                           const double* fixX, const double* fixY, const double* fixZ, double fixNorm2,
                           std::size_t n);

// Centroid of n points given as flat x, y, z triples (summed in index order, then divided by n).
void centroid(const double* xyz, std::size_t n, double c[3]);

// Moments of n pairs of points given as flat x, y, z triples, each set centred on its own
// centroid first.
PairMoments pairMoments(const double* moving, const double* fixed, std::size_t n);

// Largest eigenvalue of the quaternion key matrix of the moments, by Newton's method on its
// characteristic polynomial from the upper bound (movingNorm2 + fixedNorm2) / 2.
double maxKeyEigenvalue(const PairMoments& m);

// RMSD after the optimal superposition: sqrt(max(0, movingNorm2 + fixedNorm2 - 2 lambda) / n);
// 0 for n = 0.
double superposedRmsd(const PairMoments& m);

// The optimal rotation for the moments (moving onto fixed, both centred): the unit quaternion
// of the key matrix's largest eigenvalue (cyclic Jacobi on the 4x4 matrix) as a rotation
// matrix. Always a proper rotation; the identity when every point coincides.
void optimalRotation(const PairMoments& m, double rotation[3][3]);

// The same rotation by a faster route, for searches that superpose many small sets: the
// eigenvector of maxKeyEigenvalue's root from the adjugate of (key matrix - root I), with the
// Jacobi form above where that root is (nearly) repeated. Agrees with optimalRotation to rounding.
void fastOptimalRotation(const PairMoments& m, double rotation[3][3]);

// The optimal rigid transform of n moving points onto n fixed points (flat x, y, z triples).
RigidTransform superposeTransform(const double* moving, const double* fixed, std::size_t n);

// |t(a) - b|^2 for one pair of points (x, y, z each), summed over the axes in order.
inline double transformedDistance2(const RigidTransform& t, const double* a, const double* b) {
  double d2 = 0;
  for (int r = 0; r < 3; ++r) {
    const double x = t.rotation[r][0] * a[0] + t.rotation[r][1] * a[1] + t.rotation[r][2] * a[2] + t.translation[r] - b[r];
    d2 += x * x;
  }
  return d2;
}

// sqrt(mean over the n pairs of |T(moving) - fixed|^2), in double; 0 for n = 0. The plain RMSD
// without superposition is this with the identity transform.
double transformedRmsd(const RigidTransform& t, const double* moving, const double* fixed,
                       std::size_t n);

}  // namespace vornask
