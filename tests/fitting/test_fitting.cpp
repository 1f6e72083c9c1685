// Rigid-body fitting of models into maps: the overlap score and its gradient, the local fit, the
// rotation grid, the translational scan, the global search, chain bodies and the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/threads.hpp"
#include "density/electron_density.hpp"
#include "fitting/map_fit.hpp"
#include "fitting/rigid_body_fit.hpp"
#include "fitting/rotation_grid.hpp"
#include "fitting/translation_scan.hpp"
#include "structure/structure_file.hpp"
#include "support/fit_maps.hpp"

using namespace vornask;

namespace {

const Model& protein() {
  static const Model m = [] {
    Model x;
    readStructure(std::string(VORNASK_TEST_DATA) + "/1A8O.pdb", x);
    return x;
  }();
  return m;
}

// 1A8O split into two chains, its first and its second half of residues.
Model twoChains() {
  Model m = protein();
  Chain& a = m.chains[0];
  Chain b;
  b.id = "B";
  const std::size_t half = a.residues.size() / 2;
  b.residues.assign(a.residues.begin() + half, a.residues.end());
  a.residues.resize(half);
  m.chains.push_back(b);
  return m;
}

const ElectronDensity& proteinMap() {
  static const ElectronDensity map = vk_test::simulatedMap(protein(), 4.0f, 1.5f, 12.0f, 1.0 / 3.0, 7);
  return map;
}

RigidBody bodyOf(const Model& m) {
  RigidBody b;
  for (const vornask::poseCoord& p : vk_test::atomsOf(m)) {
    b.xyz.push_back({p.xyz[0], p.xyz[1], p.xyz[2]});
    b.weight.push_back(p.elt == "C" ? 6.0 : 5.0);
  }
  return b;
}

}  // namespace

TEST(Fitting, OverlapGradientMatchesFiniteDifferences) {
  const MapInterpolant field(proteinMap());
  const RigidBody body = bodyOf(protein());
  const Vec3d c = bodyCentroid(body);
  // Away from the optimum, with a rotation large enough for the rotation-vector Jacobian to matter.
  const std::array<double, 6> p = {0.2, -0.35, 0.15, 1.2, -0.7, 0.9};
  std::array<double, 6> g;
  rigidOverlap(field, body, c, p, &g);
  for (int i = 0; i < 6; ++i) {
    const double h = i < 3 ? 1e-5 : 1e-4;
    std::array<double, 6> a = p, b = p;
    a[i] += h;
    b[i] -= h;
    const double fd = (rigidOverlap(field, body, c, a, nullptr) - rigidOverlap(field, body, c, b, nullptr)) / (2 * h);
    EXPECT_NEAR(g[i], fd, 1e-5 * (std::fabs(fd) + 1.0) + 1e-4 * std::fabs(g[i])) << "parameter " << i;
  }
}

TEST(Fitting, LocalFitReturnsMovedModels) {
  struct Case {
    double angleDeg, shift;
    std::uint64_t seed;
  } cases[] = {{0, 0, 1}, {15, 0, 2}, {0, 3, 3}, {15, 3, 4}, {8, 1.5, 5}};
  float truth = 0;  // rscc at the true pose: the first case's start
  for (const Case& k : cases) {
    vk_test::Lcg64 g(k.seed);
    const RigidTransform move = vk_test::randomMove(g, k.angleDeg * 3.141592653589793 / 180, k.shift, vk_test::centroidOf(protein()));
    const Model start = vk_test::movedBy(protein(), move);
    FitResult r;
    std::string error;
    ASSERT_TRUE(fitModelToMap(proteinMap(), start, FitOptions(), r, error)) << error;
    ASSERT_EQ(r.poses.size(), 1u);
    const PoseFit& p = r.poses[0];
    EXPECT_LT(vk_test::caRmsd(p.model, protein()), 0.1) << k.angleDeg << " deg, " << k.shift << " A";
    EXPECT_TRUE(p.converged);
    if (k.angleDeg == 0 && k.shift == 0) truth = p.rsccBefore;
    EXPECT_GE(p.rscc, truth - 0.001f);
    EXPECT_GE(p.matchpose, p.matchposeBefore - 0.001f);
    EXPECT_GT(p.rscc, 0.8f);
    // The reported transform is the one that moved the model, and undoes the random move.
    const Model again = vk_test::movedBy(start, p.transform);
    EXPECT_LT(vk_test::caRmsd(again, p.model), 1e-3);
    EXPECT_NEAR(p.rmsdToInput, vk_test::atomRmsd(start, p.model), 1e-9);
    EXPECT_NEAR(p.angle, rotationAngle(move.rotation) * 180 / 3.141592653589793, 0.3);
  }
}
