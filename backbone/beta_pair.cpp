// The Cα/N/C model of β pairs: pair features, class gates and the tabulated class score.
#include "detail/beta_pair.hpp"

#include <algorithm>

#include "../geometry/constants.hpp"
#include "../geometry/gaussian.hpp"
#include "detail/point_helpers.hpp"
#include "detail/tables.hpp"

namespace vornask {
namespace detail {

// Zeroes all thirty slots first, so the features left unset hold 0. ni and nj are unit normals of
// the Cα planes at i and j, each the cross product of the vectors from the central Cα to its two
// neighbours.
void betaPairFeatures(const BetaPairAtoms& a, float f[30]) {
  std::fill(f, f + 30, 0.0f);
  const point3d ni = unit(prod(minu(a.caIm, a.caI), minu(a.caIp, a.caI)));
  const point3d nj = unit(prod(minu(a.caJm, a.caJ), minu(a.caJp, a.caJ)));
  const point3d dirI = minu(a.caIm, a.caIp);
  const point3d dirJ = minu(a.caJm, a.caJp);
  const point3d ij = minu(a.caI, a.caJ);
  f[0] = dist(a.caIm, a.caJm);
  f[1] = dist(a.caI, a.caJ);
  f[2] = dist(a.caIp, a.caJp);
  f[3] = dist(a.caIm, a.caJp);
  f[4] = dist(a.caIp, a.caJm);
  f[5] = angv(ni, nj);
  f[7] = angv(dirI, dirJ);
  f[8] = angv(ni, ij);
  f[11] = angv(dirI, ij);
  f[12] = angv(dirJ, ij);
  f[13] = tau(a.caIm, a.caI, a.caIp, a.caIp2);
  f[15] = angv(minu(a.caIm, a.caI), minu(a.caIp, a.caI));
  f[16] = angv(minu(a.caJm, a.caJ), minu(a.caJp, a.caJ));
  f[17] = angv(nj, ij);
  f[26] = dist(a.nI, a.nJ);
  f[27] = dist(a.nI, a.cJ);
  f[28] = dist(a.cI, a.nJ);
  f[29] = dist(a.cI, a.cJ);
}

int betaPairClass(const float f[30]) {
  const float halfPi = 0.5f * kPi;
  // Angles from angv are in radians. For example, f[7] = 2.0 and f[8] = 1.0 give (2.0 >= pi/2 → 2)
  // + (1.0 < pi/2 → 0) = class 2.
  const int cls = (f[7] < halfPi ? 0 : 2) + (f[8] < halfPi ? 0 : 1);
  const bbtab::PairGate& g = bbtab::pairGate[cls];
  // Every test is written as "passes when inside", so a feature that is not a number fails.
  const auto inside = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
  // The Cα bend angles at i and at j must both lie in [1.57, 2.7] radians whatever the class.
  if (!inside(f[15], 1.57, 2.7) || !inside(f[16], 1.57, 2.7)) return -1;
  if (!inside(f[1], g.f1Lo, g.f1Hi)) return -1;
  if (!inside(f[g.secondFeature], g.secondLo, g.secondHi)) return -1;
  const double t = f[13];
  // The dihedral passes either through the low band (at most tauLowMax) or through the closed high
  // band.
  if (!(t <= g.tauLowMax || inside(t, g.tauHighLo, g.tauHighHi))) return -1;
  // The gate's f5AtMost flag picks whether feature 5 must lie at or below f5Bound or at or above
  // it.
  if (g.f5AtMost ? !(f[5] <= g.f5Bound) : !(f[5] >= g.f5Bound)) return -1;
  return cls;
}

double betaPairTableScore(int cls, const float f[30]) {
  double score = 1.0;
  for (int k = 0; k < 12; ++k) {
    const int feat = bbtab::pairClassFeatures[cls][k];
    const float mu = bbtab::pairMeanF[cls][feat];
    const float sd = bbtab::pairStdF[cls][feat];
    const float diff = f[feat] - mu;
    // d is diff² / (2 sd²). For example, diff 0.5 and sd 0.5 give 0.25 / 0.5 = 0.5, so x = 50 and
    // the index is 50.
    const float d = diff * diff / (sd * (sd + sd));
    const double x = 100.0 * d;
    // x == x is false only for NaN, so a NaN and any x of 999 or more both read the last entry,
    // 999.
    const int idx = (x >= 999.0 || !(x == x)) ? 999 : static_cast<int>(x);
    score *= static_cast<double>(expval[idx]);
  }
  return score;
}

}  // namespace detail
}  // namespace vornask
