// Maps simulated from models, random rigid moves and CA RMSD, for the fitting tests and trials.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "density/electron_density.hpp"
#include "fitting/rigid_transform.hpp"
#include "lcg.hpp"
#include "structure/model.hpp"

namespace vk_test {

// The atoms of a model as calcRhoC takes them (element key from the atom name).
inline std::vector<vornask::poseCoord> atomsOf(const vornask::Model& m) {
  std::vector<vornask::poseCoord> pose;
  for (const vornask::Chain& c : m.chains)
    for (const vornask::Residue& r : c.residues)
      for (const vornask::Atom& a : r.atoms) {
        vornask::poseCoord p;
        p.xyz = a.xyz;
        p.B = a.B;
        p.elt = vornask::name2eltx(a.name);
        pose.push_back(p);
      }
  return pose;
}

// A map of an orthogonal cell with `spacing` A voxels around the model (a margin of `margin` A
// beyond its atoms on every side, the grid rounded up to an even count), holding the model's
// density at `resolution` A, plus Gaussian noise of `noise` times the density's standard
// deviation (Box-Muller from a 64-bit LCG seeded with `seed`).
inline vornask::ElectronDensity simulatedMap(const vornask::Model& model, float resolution, float spacing,
                                             float margin, double noise = 0.0, std::uint64_t seed = 1) {
  const std::vector<vornask::poseCoord> pose = atomsOf(model);
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (const vornask::poseCoord& p : pose)
    for (int d = 0; d < 3; ++d) {
      lo[d] = std::min(lo[d], p.xyz[d]);
      hi[d] = std::max(hi[d], p.xyz[d]);
    }
  std::vector<float> cell(3), origin(3);
  std::vector<int> grid(3);
  for (int d = 0; d < 3; ++d) {
    origin[d] = std::floor((lo[d] - margin) / spacing);
    grid[d] = (int)std::ceil((hi[d] + margin) / spacing - origin[d]);
    grid[d] += grid[d] % 2;
    cell[d] = grid[d] * spacing;
  }
  vornask::ElectronDensity map;
  map.setupFromCell(cell, {90, 90, 90}, grid, origin, resolution);
  vornask::FArray3D<float> rho, mask;
  map.calcRhoC(pose, 0.0f, rho, mask, 0.0f, 600.0f, 0.0f);
  if (noise > 0) {
    double s = 0, ss = 0;
    for (std::size_t i = 0; i < rho.size(); ++i) {
      s += rho[i];
      ss += (double)rho[i] * rho[i];
    }
    const double mean = s / rho.size(), sd = std::sqrt(std::max(0.0, ss / rho.size() - mean * mean));
    Lcg64 g(seed);
    for (std::size_t i = 0; i < rho.size(); ++i) {
      const double u1 = 1.0 - g.uniform(), u2 = g.uniform();
      rho[i] += (float)(noise * sd * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.141592653589793 * u2));
    }
  }
  map.density = rho;
  return map;
}

// A random rotation of angle `maxAngle` radians at most (uniform axis, uniform angle) and a
// random shift of length `maxShift` A at most, about the point `centre`.
inline vornask::RigidMotion randomMove(Lcg64& g, double maxAngle, double maxShift, const vornask::Vec3d& centre) {
  auto direction = [&]() {
    const double z = 2.0 * g.uniform() - 1.0, phi = 2.0 * 3.141592653589793 * g.uniform();
    const double r = std::sqrt(std::max(0.0, 1.0 - z * z));
    return vornask::Vec3d{r * std::cos(phi), r * std::sin(phi), z};
  };
  const vornask::Vec3d axis = direction(), dir = direction();
  const double angle = maxAngle * g.uniform(), shift = maxShift * g.uniform();
  vornask::RigidMotion t;
  t.rotation = vornask::rotationFromVector({axis[0] * angle, axis[1] * angle, axis[2] * angle});
  const vornask::Vec3d rc = vornask::rotate(t.rotation, centre);
  for (int i = 0; i < 3; ++i) t.translation[i] = centre[i] - rc[i] + dir[i] * shift;
  return t;
}

// The model with every atom moved by t.
inline vornask::Model movedBy(const vornask::Model& m, const vornask::RigidMotion& t) {
  vornask::Model out = m;
  for (vornask::Chain& c : out.chains)
    for (vornask::Residue& r : c.residues)
      for (vornask::Atom& a : r.atoms) {
        const vornask::Vec3d y = vornask::transformPoint(t, {a.xyz[0], a.xyz[1], a.xyz[2]});
        for (int i = 0; i < 3; ++i) a.xyz[i] = (float)y[i];
      }
  return out;
}

// RMSD of the alpha carbons (or of every atom) of two models of the same atoms, paired in order.
inline double caRmsd(const vornask::Model& a, const vornask::Model& b, bool everyAtom = false) {
  double s = 0;
  std::size_t n = 0;
  for (std::size_t c = 0; c < a.chains.size(); ++c)
    for (std::size_t r = 0; r < a.chains[c].residues.size(); ++r) {
      const auto& x = a.chains[c].residues[r].atoms;
      const auto& y = b.chains[c].residues[r].atoms;
      for (std::size_t k = 0; k < x.size(); ++k)
        if (everyAtom || x[k].name == " CA ") {
          for (int i = 0; i < 3; ++i) s += ((double)x[k].xyz[i] - y[k].xyz[i]) * ((double)x[k].xyz[i] - y[k].xyz[i]);
          ++n;
        }
    }
  return n ? std::sqrt(s / n) : 0.0;
}
inline double atomRmsd(const vornask::Model& a, const vornask::Model& b) { return caRmsd(a, b, true); }

// Centroid of a model's atoms.
inline vornask::Vec3d centroidOf(const vornask::Model& m) {
  vornask::Vec3d c{0, 0, 0};
  std::size_t n = 0;
  for (const vornask::Chain& ch : m.chains)
    for (const vornask::Residue& r : ch.residues)
      for (const vornask::Atom& a : r.atoms) {
        for (int i = 0; i < 3; ++i) c[i] += a.xyz[i];
        ++n;
      }
  for (int i = 0; i < 3; ++i) c[i] /= n ? (double)n : 1.0;
  return c;
}

}  // namespace vk_test
