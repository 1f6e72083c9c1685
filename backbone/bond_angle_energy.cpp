// Bond-geometry energies.
#include "bond_angle_energy.hpp"

#include <algorithm>
#include <cmath>

#include "detail/point_helpers.hpp"
#include "detail/random_bond.hpp"
#include "detail/tables.hpp"

namespace vornask {

namespace {

namespace bbtab = detail::bbtab;
using detail::angleDeg;

// Deviation of an angle outside [lower, upper]; `out` tells whether it is out of range.
inline double deviation(double a, const bbtab::AngleRange& row, bool& out) {
  // For example, with row bounds 105..115, a = 100 returns 5 and sets out; a = 110 returns 0 and
  // clears it.
  out = true;
  if (a < row.lower) return row.lower - a;
  if (a > row.upper) return a - row.upper;
  out = false;
  return 0.0;
}

inline point3d pt(const float v[3]) { return setv(v[0], v[1], v[2]); }

// The four passes over residues 0..n-1: the deviation total in `sum`, the number of angles out of
// range in `outAll` (all kinds) and `outOcn` (O=C-N only).
template <class AngleOf, class OcnOf, class TypeOf>
void scoreAngles(int n, AngleOf angleOf, OcnOf ocnOf, TypeOf typeOf, double& sum, int& outAll, int& outOcn) {
  bool out = false;
  sum = 0.0;
  outAll = outOcn = 0;
  if (n <= 0) return;
  // The CA-C-N, C-N-CA and O=C-N angles need residue i-1, so they start at i = 1 and are skipped
  // when n is 1.
  if (n >= 2) {
    for (int i = 1; i < n; ++i) {
      sum += deviation(angleOf(i, 0), bbtab::angleRow(bbtab::kCaCN, typeOf(i)), out);
      outAll += out;
    }
    for (int i = 1; i < n; ++i) {
      sum += deviation(angleOf(i, 1), bbtab::angleRow(bbtab::kCNCa, typeOf(i)), out);
      outAll += out;
    }
  }
  // N-CA-C lies within one residue, so it is counted from residue 0.
  for (int i = 0; i < n; ++i) {
    sum += deviation(angleOf(i, 2), bbtab::angleRow(bbtab::kNCaC, typeOf(i)), out);
    outAll += out;
  }
  if (n >= 2) {
    for (int i = 1; i < n; ++i) {
      sum += deviation(ocnOf(i), bbtab::ocnRow(typeOf(i)), out);
      outAll += out;
      outOcn += out;
    }
  }
}

}  // namespace

int Eenergybondangle(std::vector<point3f>& chain, int n, float& sum) {
  // min is taken in long long and then narrowed back into n. This caps n at chain.size().
  n = std::min<long long>(n, static_cast<long long>(chain.size()));
  double total = 0.0;
  int all = 0, ocn = 0;
  scoreAngles(
      n, [&](int i, int k) { return static_cast<double>(chain[i].ang[k]); },
      [&](int i) {
        const point3f& p = chain[i - 1];
        // The O=C-N angle is taken at C of residue i-1, between its C→O vector and the vector to N
        // of residue i.
        return angleDeg(minu(p.o, p.c), minu(chain[i].n, p.c));
      },
      [&](int i) { return static_cast<int>(chain[i].aaIndex); }, total, all, ocn);
  // The deviation total goes out through sum. The return value is only the O=C-N out-of-range
  // count.
  sum = static_cast<float>(total);
  return ocn;
}

int fenergybondangle(std::vector<residueatoms>& res, int n, double, bool recheck) {
  (void)recheck;
  n = std::min<long long>(n, static_cast<long long>(res.size()));
  double total = 0.0;
  int all = 0, ocn = 0;
  scoreAngles(
      n, [&](int i, int k) { return static_cast<double>(res[i].bondAngle[k]); },
      [&](int i) {
        const residueatoms& p = res[i - 1];
        const point3d c = pt(p.bbC);
        return angleDeg(minu(pt(p.bbO), c), minu(pt(res[i].bbN), c));
      },
      [&](int i) { return static_cast<int>(res[i].typeIndex); }, total, all, ocn);
  // Unlike Eenergybondangle, this returns the count over all four kinds. The deviation total is
  // computed but dropped.
  return all;
}

float* get_bond(float len) {
  // The caller owns this three-float array and must release it with delete[].
  float* v = new float[3];
  detail::randomBond(len, v);
  return v;
}

}  // namespace vornask
