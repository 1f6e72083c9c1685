// Optimal rigid superposition of paired point sets: QCP RMSD and the quaternion rotation.
#include "superpose.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vornask {

namespace {

// The symmetric 4x4 key matrix whose largest eigenvalue is the best achievable sum of
// moving . fixed and whose eigenvector is the optimal quaternion (w, x, y, z).
void keyMatrix(const PairMoments& m, double K[4][4]) {
  const double(&S)[3][3] = m.S;
  const double xx = S[0][0], xy = S[0][1], xz = S[0][2];
  const double yx = S[1][0], yy = S[1][1], yz = S[1][2];
  const double zx = S[2][0], zy = S[2][1], zz = S[2][2];
  K[0][0] = xx + yy + zz;
  K[0][1] = yz - zy;
  K[0][2] = zx - xz;
  K[0][3] = xy - yx;
  K[1][1] = xx - yy - zz;
  K[1][2] = xy + yx;
  K[1][3] = zx + xz;
  K[2][2] = -xx + yy - zz;
  K[2][3] = yz + zy;
  K[3][3] = -xx - yy + zz;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < i; ++j) K[i][j] = K[j][i];
}

double det3(const double a[3][3]) {
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
         a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

double det4(const double K[4][4]) {
  double det = 0;
  for (int c = 0; c < 4; ++c) {
    double minor[3][3];
    for (int i = 1; i < 4; ++i)
      for (int j = 0, mj = 0; j < 4; ++j)
        if (j != c) minor[i - 1][mj++] = K[i][j];
    det += ((c % 2) ? -1.0 : 1.0) * K[0][c] * det3(minor);
  }
  return det;
}

// Eigen-decomposition of a symmetric 4x4 matrix by cyclic Jacobi rotations: on return the
// diagonal of A holds the eigenvalues and column k of V the eigenvector of A[k][k].
void jacobi4(double A[4][4], double V[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) V[i][j] = i == j ? 1.0 : 0.0;
  for (int sweep = 0; sweep < 64; ++sweep) {
    double off = 0, diag = 0;
    for (int i = 0; i < 4; ++i) {
      diag += A[i][i] * A[i][i];
      for (int j = i + 1; j < 4; ++j) off += A[i][j] * A[i][j];
    }
    if (off == 0 || off <= 1e-30 * diag) return;
    for (int p = 0; p < 4; ++p)
      for (int q = p + 1; q < 4; ++q) {
        if (A[p][q] == 0) continue;
        // The rotation angle that zeroes A[p][q]: t = tan(theta), the smaller root.
        const double theta = (A[q][q] - A[p][p]) / (2 * A[p][q]);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < 4; ++k) {
          const double akp = A[k][p], akq = A[k][q];
          A[k][p] = c * akp - s * akq;
          A[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 4; ++k) {
          const double apk = A[p][k], aqk = A[q][k];
          A[p][k] = c * apk - s * aqk;
          A[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < 4; ++k) {
          const double vkp = V[k][p], vkq = V[k][q];
          V[k][p] = c * vkp - s * vkq;
          V[k][q] = s * vkp + c * vkq;
        }
      }
  }
}

}  // namespace

double centredNorm2(const double* x, const double* y, const double* z, std::size_t n) {
  double g = 0;
  for (std::size_t i = 0; i < n; ++i) g += x[i] * x[i] + y[i] * y[i] + z[i] * z[i];
  return g;
}

// On x86-64 the sums also get an AVX build, chosen at run time when the processor has it; both
// builds make the same additions in the same order (four interleaved lanes, no contraction), so
// the results are the same bits on every machine.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang_analyzer__)
#define VK_MOMENT_CLONES __attribute__((target_clones("default", "avx")))
#else
#define VK_MOMENT_CLONES
#endif

VK_MOMENT_CLONES
PairMoments centredMoments(const double* movX, const double* movY, const double* movZ, double movNorm2,
                           const double* fixX, const double* fixY, const double* fixZ, double fixNorm2,
                           std::size_t n) {
  // Four lanes per sum (GCC and Clang vector extensions): lane k sums the points whose index is
  // k modulo 4, and the lanes are added in order at the end.
  typedef double v4 __attribute__((vector_size(32)));
  v4 sxx = {0, 0, 0, 0}, sxy = sxx, sxz = sxx, syx = sxx, syy = sxx, syz = sxx, szx = sxx, szy = sxx, szz = sxx;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    v4 ax, ay, az, bx, by, bz;
    std::memcpy(&ax, movX + i, sizeof ax);
    std::memcpy(&ay, movY + i, sizeof ay);
    std::memcpy(&az, movZ + i, sizeof az);
    std::memcpy(&bx, fixX + i, sizeof bx);
    std::memcpy(&by, fixY + i, sizeof by);
    std::memcpy(&bz, fixZ + i, sizeof bz);
    sxx += ax * bx;
    sxy += ax * by;
    sxz += ax * bz;
    syx += ay * bx;
    syy += ay * by;
    syz += ay * bz;
    szx += az * bx;
    szy += az * by;
    szz += az * bz;
  }
  for (std::size_t lane = 0; i < n; ++i, ++lane) {
    // The last points (fewer than four) go to the first lanes.
    const double ax = movX[i], ay = movY[i], az = movZ[i], bx = fixX[i], by = fixY[i], bz = fixZ[i];
    sxx[lane] += ax * bx;
    sxy[lane] += ax * by;
    sxz[lane] += ax * bz;
    syx[lane] += ay * bx;
    syy[lane] += ay * by;
    syz[lane] += ay * bz;
    szx[lane] += az * bx;
    szy[lane] += az * by;
    szz[lane] += az * bz;
  }
  const auto total = [](const v4& v) { return ((v[0] + v[1]) + v[2]) + v[3]; };
  PairMoments m;
  m.S[0][0] = total(sxx), m.S[0][1] = total(sxy), m.S[0][2] = total(sxz);
  m.S[1][0] = total(syx), m.S[1][1] = total(syy), m.S[1][2] = total(syz);
  m.S[2][0] = total(szx), m.S[2][1] = total(szy), m.S[2][2] = total(szz);
  m.movingNorm2 = movNorm2;
  m.fixedNorm2 = fixNorm2;
  m.n = n;
  return m;
}

void centroid(const double* xyz, std::size_t n, double c[3]) {
  c[0] = c[1] = c[2] = 0;
  for (std::size_t i = 0; i < n; ++i)
    for (int d = 0; d < 3; ++d) c[d] += xyz[3 * i + d];
  if (n == 0) return;
  for (int d = 0; d < 3; ++d) c[d] /= (double)n;
}

PairMoments pairMoments(const double* moving, const double* fixed, std::size_t n) {
  double cm[3], cf[3];
  centroid(moving, n, cm);
  centroid(fixed, n, cf);
  // Centring into per-axis arrays gives the same sums, in the same order, as a caller that
  // centred each set once and calls centredMoments.
  double* buf = new double[6 * (n ? n : 1)];
  for (std::size_t i = 0; i < n; ++i)
    for (int d = 0; d < 3; ++d) {
      buf[d * n + i] = moving[3 * i + d] - cm[d];
      buf[(3 + d) * n + i] = fixed[3 * i + d] - cf[d];
    }
  const double* mv = buf;
  const double* fx = buf + 3 * n;
  const PairMoments m = centredMoments(mv, mv + n, mv + 2 * n, centredNorm2(mv, mv + n, mv + 2 * n, n), fx,
                                       fx + n, fx + 2 * n, centredNorm2(fx, fx + n, fx + 2 * n, n), n);
  delete[] buf;
  return m;
}

namespace {

// The largest root of lambda^4 + c2 lambda^2 + c1 lambda + c0 by Newton's method from an upper
// bound, from which it converges down onto it.
double largestRoot(double c2, double c1, double c0, double lambda) {
  for (int it = 0; it < 100; ++it) {
    const double l2 = lambda * lambda;
    const double p = (l2 + c2) * l2 + c1 * lambda + c0;
    const double dp = 4.0 * l2 * lambda + 2.0 * c2 * lambda + c1;
    if (dp == 0 || !std::isfinite(dp)) break;
    const double next = lambda - p / dp;
    const bool done = std::fabs(next - lambda) <= 1e-13 * std::fabs(next);
    lambda = next;
    if (done) break;
  }
  return lambda;
}

// The coefficients c2 and c1 of the key matrix's characteristic polynomial.
void keyPolynomial(const PairMoments& m, double& c2, double& c1) {
  double sumS2 = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) sumS2 += m.S[i][j] * m.S[i][j];
  c2 = -2.0 * sumS2;
  c1 = -8.0 * det3(m.S);
}

// The 2x2 minors of a 4x4 matrix's top row pair (s) and bottom row pair (c), from which its
// determinant and adjugate follow.
void minors4(const double a[4][4], double s[6], double c[6]) {
  s[0] = a[0][0] * a[1][1] - a[1][0] * a[0][1], s[1] = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  s[2] = a[0][0] * a[1][3] - a[1][0] * a[0][3], s[3] = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  s[4] = a[0][1] * a[1][3] - a[1][1] * a[0][3], s[5] = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  c[5] = a[2][2] * a[3][3] - a[3][2] * a[2][3], c[4] = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  c[3] = a[2][1] * a[3][2] - a[3][1] * a[2][2], c[2] = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  c[1] = a[2][0] * a[3][2] - a[3][0] * a[2][2], c[0] = a[2][0] * a[3][1] - a[3][0] * a[2][1];
}

}  // namespace

double maxKeyEigenvalue(const PairMoments& m) {
  double K[4][4];
  keyMatrix(m, K);
  double c2, c1;
  keyPolynomial(m, c2, c1);
  return largestRoot(c2, c1, det4(K), 0.5 * (m.movingNorm2 + m.fixedNorm2));
}

double superposedRmsd(const PairMoments& m) {
  if (m.n == 0) return 0.0;
  const double lambda = maxKeyEigenvalue(m);
  const double e = m.movingNorm2 + m.fixedNorm2 - 2.0 * lambda;
  return std::sqrt(std::max(0.0, e) / (double)m.n);
}

namespace {

// The rotation matrix of the quaternion (w, x, y, z), normalised first.
void quaternionRotation(double w, double x, double y, double z, double R[3][3]) {
  const double norm = std::sqrt(w * w + x * x + y * y + z * z);
  w /= norm, x /= norm, y /= norm, z /= norm;
  R[0][0] = w * w + x * x - y * y - z * z;
  R[0][1] = 2 * (x * y - w * z);
  R[0][2] = 2 * (x * z + w * y);
  R[1][0] = 2 * (y * x + w * z);
  R[1][1] = w * w - x * x + y * y - z * z;
  R[1][2] = 2 * (y * z - w * x);
  R[2][0] = 2 * (z * x - w * y);
  R[2][1] = 2 * (z * y + w * x);
  R[2][2] = w * w - x * x - y * y + z * z;
}

}  // namespace

void optimalRotation(const PairMoments& m, double R[3][3]) {
  double K[4][4], V[4][4];
  keyMatrix(m, K);
  jacobi4(K, V);
  int best = 0;
  for (int k = 1; k < 4; ++k)
    if (K[k][k] > K[best][best]) best = k;
  quaternionRotation(V[0][best], V[1][best], V[2][best], V[3][best], R);
}

void fastOptimalRotation(const PairMoments& m, double R[3][3]) {
  double K[4][4], s[6], c[6];
  keyMatrix(m, K);
  double c2, c1;
  keyPolynomial(m, c2, c1);
  minors4(K, s, c);
  const double det = s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
  const double lambda = largestRoot(c2, c1, det, 0.5 * (m.movingNorm2 + m.fixedNorm2));
  double scale = std::fabs(lambda);
  for (int i = 0; i < 4; ++i) {
    K[i][i] -= lambda;
    for (int j = 0; j < 4; ++j) scale = std::max(scale, std::fabs(K[i][j]));
  }
  // K - lambda I has rank 3 when lambda is a simple eigenvalue; every column of its adjugate is
  // then a multiple of the eigenvector. The adjugate from the 2x2 minors; the matrix is
  // symmetric, so its columns are its rows. The one of largest norm is the best conditioned.
  const double(&a)[4][4] = K;
  minors4(a, s, c);
  const double adj[4][4] = {
      {a[1][1] * c[5] - a[1][2] * c[4] + a[1][3] * c[3], -a[0][1] * c[5] + a[0][2] * c[4] - a[0][3] * c[3],
       a[3][1] * s[5] - a[3][2] * s[4] + a[3][3] * s[3], -a[2][1] * s[5] + a[2][2] * s[4] - a[2][3] * s[3]},
      {-a[1][0] * c[5] + a[1][2] * c[2] - a[1][3] * c[1], a[0][0] * c[5] - a[0][2] * c[2] + a[0][3] * c[1],
       -a[3][0] * s[5] + a[3][2] * s[2] - a[3][3] * s[1], a[2][0] * s[5] - a[2][2] * s[2] + a[2][3] * s[1]},
      {a[1][0] * c[4] - a[1][1] * c[2] + a[1][3] * c[0], -a[0][0] * c[4] + a[0][1] * c[2] - a[0][3] * c[0],
       a[3][0] * s[4] - a[3][1] * s[2] + a[3][3] * s[0], -a[2][0] * s[4] + a[2][1] * s[2] - a[2][3] * s[0]},
      {-a[1][0] * c[3] + a[1][1] * c[1] - a[1][2] * c[0], a[0][0] * c[3] - a[0][1] * c[1] + a[0][2] * c[0],
       -a[3][0] * s[3] + a[3][1] * s[1] - a[3][2] * s[0], a[2][0] * s[3] - a[2][1] * s[1] + a[2][2] * s[0]}};
  int bestRow = 0;
  double bestNorm2 = -1;
  for (int r = 0; r < 4; ++r) {
    const double norm2 = adj[r][0] * adj[r][0] + adj[r][1] * adj[r][1] + adj[r][2] * adj[r][2] + adj[r][3] * adj[r][3];
    if (norm2 > bestNorm2) bestNorm2 = norm2, bestRow = r;
  }
  const double* best = adj[bestRow];
  // A (nearly) repeated largest eigenvalue leaves the adjugate (nearly) zero: the Jacobi form
  // copes with it.
  const double floor = 1e-5 * scale * scale * scale;
  if (!(bestNorm2 > floor * floor) || !std::isfinite(bestNorm2)) {
    optimalRotation(m, R);
    return;
  }
  quaternionRotation(best[0], best[1], best[2], best[3], R);
}

RigidTransform superposeTransform(const double* moving, const double* fixed, std::size_t n) {
  RigidTransform t;
  if (n == 0) return t;
  optimalRotation(pairMoments(moving, fixed, n), t.rotation);
  double cm[3], cf[3];
  centroid(moving, n, cm);
  centroid(fixed, n, cf);
  for (int i = 0; i < 3; ++i)
    t.translation[i] =
        cf[i] - (t.rotation[i][0] * cm[0] + t.rotation[i][1] * cm[1] + t.rotation[i][2] * cm[2]);
  return t;
}

double transformedRmsd(const RigidTransform& t, const double* moving, const double* fixed,
                       std::size_t n) {
  if (n == 0) return 0.0;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += transformedDistance2(t, moving + 3 * i, fixed + 3 * i);
  return std::sqrt(sum / (double)n);
}

}  // namespace vornask
