// Bond-geometry energies.
#include "bond_angle_energy.hpp"

#include <algorithm>
#include <cmath>

#include "../geometry/constants.hpp"
#include "../geometry/random.hpp"
#include "tables.hpp"

namespace vornask {

namespace {

// Deviation of an angle outside [lower, upper]; `out` tells whether it is out of range.
inline double deviation(double a, const bbtab::AngleRange& row, bool& out) {
  out = true;
  if (a < row.lower) return row.lower - a;
  if (a > row.upper) return a - row.upper;
  out = false;
  return 0.0;
}

// Angle between two vectors in degrees; 0 when either is shorter than 1e-7.
double angleDeg(point3d a, point3d b) {
  const float la = norm(a), lb = norm(b);
  if (la < 1e-7f || lb < 1e-7f) return 0.0;
  float c = dotv(a, b) / la / lb;
  c = std::max(-1.0f, std::min(1.0f, c));
  return std::acos(static_cast<double>(c)) * 180.0 / kPiAsDouble;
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
  n = std::min<long long>(n, static_cast<long long>(chain.size()));
  double total = 0.0;
  int all = 0, ocn = 0;
  scoreAngles(
      n, [&](int i, int k) { return static_cast<double>(chain[i].ang[k]); },
      [&](int i) {
        const point3f& p = chain[i - 1];
        return angleDeg(minu(p.o, p.c), minu(chain[i].n, p.c));
      },
      [&](int i) { return static_cast<int>(chain[i].aaIndex); }, total, all, ocn);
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
  return all;
}

float* get_bond(float len) {
  const double u = randf0and1();
  const float theta = static_cast<float>(std::acos(1.0 - 2.0 * u));
  const double w = randf0and1();
  const float ph = static_cast<float>((2.0 * kPiEightDigits) * w);
  const float st = std::sin(theta);
  float* v = new float[3];
  v[0] = len * (st * std::cos(ph));
  v[1] = len * (st * std::sin(ph));
  v[2] = len * std::cos(theta);
  return v;
}

}  // namespace vornask
