// Test chains for the backbone routines: ideal Cα helices, chains built from torsions, real chains.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "backbone/model_chain.hpp"
#include "backbone/secondary_structure.hpp"
#include "geometry/point3.hpp"
#include "structure/model.hpp"
#include "structure/pdb_reader.hpp"

using namespace vornask;

namespace bbtest {

constexpr float kPi = 3.1415927f;

// Cα of residue k of an ideal right-handed α-helix: radius 2.3 Å, rise 1.5 Å, 100° per residue.
inline point3d helixCa(int k) {
  const double t = k * 100.0 * 3.14159265358979 / 180.0;
  return setv(static_cast<float>(2.3 * std::cos(t)), static_cast<float>(2.3 * std::sin(t)), 1.5f * k);
}

inline std::vector<std::vector<float>> helixCaList(int n) {
  std::vector<std::vector<float>> v;
  for (int k = 0; k < n; ++k) {
    const point3d p = helixCa(k);
    v.push_back({p.x, p.y, p.z});
  }
  return v;
}

inline float distance(point3d a, point3d b) { return norm(minu(a, b)); }

// A backbone (N, CA, C) built residue by residue from psi, omega, phi (degrees) with standard bond
// lengths and angles; residue letters from `seq` (repeated), type indices from "ACDEFGHIKLMNPQRSTVWY".
inline std::vector<point3f> buildChain(int n, float phiDeg, float psiDeg, const std::string& seq = "A",
                                       float omegaDeg = 180.0f) {
  const char* order = "ACDEFGHIKLMNPQRSTVWY";
  const auto rad = [](float d) { return d * kPi / 180.0f; };
  std::vector<point3f> ch(n);
  for (int i = 0; i < n; ++i) {
    const char a = seq[i % seq.size()];
    ch[i].aa = a;
    for (int t = 0; t < 20; ++t)
      if (order[t] == a) ch[i].aaIndex = static_cast<unsigned char>(t);
  }
  if (n == 0) return ch;
  ch[0].n = setv(0.0f, 1.458f, 0.0f);
  ch[0].ca = setv(0.0f, 0.0f, 0.0f);
  ch[0].c = setv(1.525f * std::sin(rad(111.0f)), 1.525f * std::cos(rad(111.0f)), 0.0f);
  const auto put = [&](point3d a, point3d b, point3d c, float tor, float len, float ang, point3d& out) {
    tor2pos22(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, rad(tor), len, rad(ang), &out.x, &out.y, &out.z);
  };
  for (int i = 1; i < n; ++i) {
    const point3f& p = ch[i - 1];
    point3f& q = ch[i];
    put(p.n, p.ca, p.c, psiDeg, 1.329f, 116.2f, q.n);
    put(p.ca, p.c, q.n, omegaDeg, 1.458f, 121.7f, q.ca);
    put(p.c, q.n, q.ca, phiDeg, 1.525f, 111.0f, q.c);
  }
  return ch;
}

// All residues of a PDB file (every chain, in order) as a backbone chain (backboneChain).
inline std::vector<point3f> readChain(const std::string& file) {
  Model model;
  readpdbstructurex((std::string(VORNASK_TEST_DATA) + "/" + file).c_str(), model);
  return backboneChain(model);
}

}  // namespace bbtest
