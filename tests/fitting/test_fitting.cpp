// Rigid-body fitting of models into maps: the overlap score and its gradient, the local fit, the
// rotation grid, the translational scan, the global search, chain bodies and the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "chemistry/scattering.hpp"
#include "core/threads.hpp"
#include "density/electron_density.hpp"
#include "fitting/map_fit.hpp"
#include "fitting/rigid_body_fit.hpp"
#include "fitting/rotation_grid.hpp"
#include "fitting/scan_density.hpp"
#include "fitting/translation_scan.hpp"
#include "structure/structure_file.hpp"
#include "support/fit_maps.hpp"

using namespace vornask;

namespace {

// Reads 1A8O.pdb from the test data folder on the first call into a function-local static, so
// every test shares one model read-only and the file is parsed once per test run.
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
  // Works on a copy, so the shared static model stays whole for the other tests.
  Model m = protein();
  Chain& a = m.chains[0];
  Chain b;
  b.id = "B";
  // Integer division puts the odd residue into chain B: 11 residues leave 5 in A and give 6 to B.
  // B is filled before A is resized, because the resize would drop the residues B copies.
  const std::size_t half = a.residues.size() / 2;
  b.residues.assign(a.residues.begin() + half, a.residues.end());
  a.residues.resize(half);
  m.chains.push_back(b);
  return m;
}

// A 4 Å map simulated from the unmoved model, built once and shared by the tests that fit into it.
// The local fits score their results against this map.
const ElectronDensity& proteinMap() {
  static const ElectronDensity map = vk_test::simulatedMap(protein(), 4.0f, 1.5f, 12.0f, 1.0 / 3.0, 7);
  return map;
}

// Gathers every atom's position with a weight of 6 for carbon and 5 for any other element.
RigidBody bodyOf(const Model& m) {
  RigidBody b;
  for (const vornask::poseCoord& p : vk_test::atomsOf(m)) {
    b.xyz.push_back({p.xyz[0], p.xyz[1], p.xyz[2]});
    b.weight.push_back(p.elt == "C" ? 6.0 : 5.0);
  }
  return b;
}

}  // namespace

// Compares the analytic gradient of rigidOverlap with central differences (f(p+h)−f(p−h))/2h. The
// tolerance mixes an absolute and a relative part: with fd = 2 and g = 2 it is 1e-5·3 + 1e-4·2 =
// 2.3e-4.
TEST(Fitting, OverlapGradientMatchesFiniteDifferences) {
  const MapInterpolant field(proteinMap());
  const RigidBody body = bodyOf(protein());
  const Vec3d c = bodyCentroid(body);
  // Away from the optimum, with a rotation large enough for the rotation-vector Jacobian to matter.
  const std::array<double, 6> p = {0.2, -0.35, 0.15, 1.2, -0.7, 0.9};
  std::array<double, 6> g;
  // Passing &g asks for the gradient as well; the finite differences pass nullptr and use only the
  // value.
  rigidOverlap(field, body, c, p, &g);
  for (int i = 0; i < 6; ++i) {
    // The first three parameters get a step of 1e-5 and the last three a step of 1e-4.
    const double h = i < 3 ? 1e-5 : 1e-4;
    std::array<double, 6> a = p, b = p;
    a[i] += h;
    b[i] -= h;
    const double fd = (rigidOverlap(field, body, c, a, nullptr) - rigidOverlap(field, body, c, b, nullptr)) / (2 * h);
    EXPECT_NEAR(g[i], fd, 1e-5 * (std::fabs(fd) + 1.0) + 1e-4 * std::fabs(g[i])) << "parameter " << i;
  }
}

// Each case is an angle in degrees, a shift and a seed for the random move. The (0, 0) case must
// come first, because it sets `truth` for all the cases after it.
TEST(Fitting, LocalFitReturnsMovedModels) {
  struct Case {
    double angleDeg, shift;
    std::uint64_t seed;
  } cases[] = {{0, 0, 1}, {15, 0, 2}, {0, 3, 3}, {15, 3, 4}, {8, 1.5, 5}};
  float truth = 0;  // rscc at the true pose: the first case's start
  for (const Case& k : cases) {
    vk_test::Lcg64 g(k.seed);
    // Converts degrees to radians, so 15° becomes about 0.2618, and centres the move on the
    // model's centroid.
    const RigidMotion move = vk_test::randomMove(g, k.angleDeg * 3.141592653589793 / 180, k.shift, vk_test::centroidOf(protein()));
    const Model start = vk_test::movedBy(protein(), move);
    FitResult r;
    std::string error;
    ASSERT_TRUE(fitModelToMap(proteinMap(), start, FitOptions(), r, error)) << error;
    ASSERT_EQ(r.poses.size(), 1u);
    const PoseFit& p = r.poses[0];
    EXPECT_LT(vk_test::caRmsd(p.model, protein()), 0.1) << k.angleDeg << " deg, " << k.shift << " A";
    EXPECT_TRUE(p.converged);
    // Exact comparison is sound here because both values are the literals from the case table.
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

// For each step, checks the grid size against 4·n³ and then measures the worst-case distance from
// a probe rotation to its nearest grid rotation.
TEST(Fitting, RotationGridLeavesNoGapWiderThanItsStep) {
  vk_test::Lcg64 g(21);
  for (double step : {30.0, 20.0, 10.0}) {
    const std::vector<std::array<double, 4>> grid = rotationGridQuaternions(step);
    const int n = rotationGridDivisions(step);
    EXPECT_EQ(grid.size(), 4u * n * n * n);
    // The largest distance from a rotation to the grid: random rotations, and the corners of the
    // cells' boxes (where the grid is sparsest), each against every grid rotation.
    std::vector<std::array<double, 4>> probes;
    for (int k = 0; k < 600; ++k) {
      std::array<double, 4> q;
      double s = 0;
      for (double& x : q) {
        // Box–Muller gives each quaternion component a normal value, so the normalised 4-vector is
        // uniform on the sphere. 1 − u keeps the logarithm's argument away from 0 when uniform()
        // can return 0.
        const double u1 = 1.0 - g.uniform(), u2 = g.uniform();
        x = std::sqrt(-2 * std::log(u1)) * std::cos(2 * 3.141592653589793 * u2);
        s += x * x;
      }
      for (double& x : q) x /= std::sqrt(s);
      probes.push_back(q);
    }
    // For example, n = 3 gives tan(π/6) ≈ 0.577.
    const double corner = std::tan(3.141592653589793 / 4 * (1 - 1.0 / n));  // a box corner next to the cell's
    // Builds the 3×2 = 6 corner probes of the form (1, a, b, 1) and normalises each to a unit
    // quaternion.
    for (double a : {-corner, 0.0, 1.0})
      for (double b : {corner, 1.0}) {
        std::array<double, 4> q = {1.0, a, b, 1.0};
        double s = 0;
        for (double x : q) s += x * x;
        for (double& x : q) x /= std::sqrt(s);
        probes.push_back(q);
      }
    double widest = 0;
    for (const auto& q : probes) {
      // 10 starts above any angle in radians up to π, so the first grid rotation always replaces
      // it.
      double nearest = 10;
      for (const auto& r : grid) nearest = std::min(nearest, quaternionAngle(q, r));
      widest = std::max(widest, nearest);
    }
    // The widest gap must lie in (step/4, step]. This bounds the grid from being too coarse and
    // from being needlessly fine.
    EXPECT_LE(widest * 180 / 3.141592653589793, step) << step;
    EXPECT_GT(widest * 180 / 3.141592653589793, step / 4) << "a grid much finer than its step";
  }
  // 16384 is 4·16³.
  EXPECT_EQ(rotationGrid(10).size(), 16384u);
}

// For two orthogonal cells and one skewed cell, compares ScanDensity's drawing of 12 atoms (three
// each of C, N, O and S) with calcRhoC's density for the same atoms.
TEST(Fitting, ScanDensityDrawsTheModelDensitysBlobs) {
  // Carbon, nitrogen, oxygen and sulphur atoms well inside a cell: the same values as calcRhoC's
  // (B factors 0); on a skewed cell calcRhoC's row tests skip some points the scan keeps.
  const struct {
    std::vector<float> angles;
    float resolution;
  } cells[] = {{{90, 90, 90}, 4.0f}, {{90, 90, 90}, 8.0f}, {{80, 95, 105}, 5.0f}};
  const std::vector<std::string> elements = {"C", "N", "O", "S"};
  for (const auto& cell : cells) {
    ElectronDensity map;
    ASSERT_TRUE(map.setupFromCell({30, 33, 36}, cell.angles, {15, 22, 18}, {0, 0, 0}, cell.resolution));
    std::vector<poseCoord> pose;
    std::vector<double> weights, widths;
    std::vector<Vec3d> xyz;
    vk_test::Lcg32 g(9);
    for (int a = 0; a < 12; ++a) {
      poseCoord p;
      p.elt = elements[a % 4];
      p.B = 0;
      // Fractional coordinates between 0.35 and 0.65 keep every atom near the cell's middle. The
      // loop below turns them into Cartesian coordinates through fracToCart.
      Vec3d f{0.35 + 0.3 * g.uniformFloat(), 0.35 + 0.3 * g.uniformFloat(), 0.35 + 0.3 * g.uniformFloat()};
      p.xyz.assign(3, 0.0f);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) p.xyz[i] += map.fracToCart[i][j] * (float)f[j];
      xyz.push_back({p.xyz[0], p.xyz[1], p.xyz[2]});
      weights.push_back(get_A(p.elt, true).weight);
      widths.push_back(get_A(p.elt, true).width);
      pose.push_back(p);
    }
    FArray3D<float> rho, mask, drawn;
    map.calcRhoC(pose, 0.0f, rho, mask, 0.0f, 600.0f, 0.0f);
    ScanGrid grid;
    // The scan grid covers exactly one whole cell, so its output has calcRhoC's size.
    for (int d = 0; d < 3; ++d) grid.extent[d] = grid.cellGrid[d] = map.cellGrid[d];
    ScanDensity(map, grid, weights, widths).draw(xyz, drawn);
    ASSERT_EQ(drawn.size(), rho.size());
    // Testing only the first angle is enough for these cells: the only cell with a first angle of
    // 90° is fully orthogonal.
    const bool orthogonal = cell.angles[0] == 90;
    double sumRho = 0, sumDrawn = 0, peak = 0;
    // The tolerance scales with calcRhoC's highest value, 1e-5 of the peak.
    for (std::size_t i = 0; i < rho.size(); ++i) peak = std::max(peak, (double)rho[i]);
    for (std::size_t i = 0; i < rho.size(); ++i) {
      sumRho += rho[i];
      sumDrawn += drawn[i];
      // (A skewed cell's point can miss one atom's blob in calcRhoC and keep another's.)
      if (orthogonal) EXPECT_NEAR(drawn[i], rho[i], 1e-5 * peak) << cell.resolution << " at " << i;
      else EXPECT_GE(drawn[i], rho[i] - 1e-5 * peak) << cell.resolution << " at " << i;
    }
    // The drawn total may fall short of calcRhoC's total by at most one part in a million.
    EXPECT_GE(sumDrawn, sumRho * (1 - 1e-6));
    // Moved by whole voxels over the cell's edge (and by two whole cells), the blobs wrap round
    // and keep their sum.
    std::vector<Vec3d> across = xyz;
    for (Vec3d& x : across)
      for (int i = 0; i < 3; ++i)
        x[i] += 8.0 / 15 * map.fracToCart[i][0] + 11.0 / 22 * map.fracToCart[i][1] + 2.0 * map.fracToCart[i][2];
    FArray3D<float> wrapped;
    ScanDensity(map, grid, weights, widths).draw(across, wrapped);
    double sumWrapped = 0;
    for (std::size_t i = 0; i < wrapped.size(); ++i) sumWrapped += wrapped[i];
    EXPECT_NEAR(sumWrapped, sumDrawn, 1e-4 * sumDrawn) << cell.resolution;
  }
}

// Checks TranslationScan's correlations against a brute-force Pearson correlation at every cyclic
// shift, for two densities at once and for one alone.
TEST(Fitting, TranslationScanEqualsADirectScan) {
  // A tiny odd-sized grid, so that the pairing of k with -k meets every case.
  const int nx = 5, ny = 4, nz = 3;
  FArray3D<float> map(nx, ny, nz), a(nx, ny, nz), b(nx, ny, nz);
  vk_test::Lcg32 g(5);
  for (std::size_t i = 0; i < map.size(); ++i) {
    map[i] = g.uniformFloat();
    a[i] = g.uniformFloat();
    b[i] = g.uniformFloat() * 3 - 1;
  }
  const TranslationScan scan(map);
  FArray3D<double> ccA, ccB;
  fourier::Transform3 work(nx, ny, nz);
  // Computes the correlations of a and b in one call, reusing `work`. The call below passes
  // nullptr for b and must give the same values for a.
  scan.correlate(a, &b, ccA, &ccB, work);
  FArray3D<double> aloneA;
  scan.correlate(a, nullptr, aloneA, nullptr, work);
  auto direct = [&](const FArray3D<float>& d, int tx, int ty, int tz) {
    double ma = 0, mm = 0;
    for (std::size_t i = 0; i < map.size(); ++i) {
      ma += d[i];
      mm += map[i];
    }
    ma /= map.size();
    mm /= map.size();
    double s = 0, sa = 0, sm = 0;
    for (int z = 0; z < nz; ++z)
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
          const double av = d(x + 1, y + 1, z + 1) - ma;
          // Arrays are indexed from 1, and shifts wrap cyclically: with tx = 4 and x = 3, (3 + 4)
          // % 5 = 2 reads map column 3.
          const double mv = map((x + tx) % nx + 1, (y + ty) % ny + 1, (z + tz) % nz + 1) - mm;
          s += av * mv;
          sa += av * av;
          sm += mv * mv;
        }
    return s / std::sqrt(sa * sm);
  };
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        EXPECT_NEAR(ccA(x + 1, y + 1, z + 1), direct(a, x, y, z), 1e-12);
        EXPECT_NEAR(ccB(x + 1, y + 1, z + 1), direct(b, x, y, z), 1e-12);
        EXPECT_NEAR(aloneA(x + 1, y + 1, z + 1), direct(a, x, y, z), 1e-12);
      }
  // gridPeak's index is 0-based, so it is shifted by 1 to read the array. Its value must be the
  // array's maximum.
  const GridPeak peak = gridPeak(ccA);
  EXPECT_EQ(peak.value, ccA(peak.index[0] + 1, peak.index[1] + 1, peak.index[2] + 1));
  for (std::size_t i = 0; i < ccA.size(); ++i) EXPECT_LE(ccA[i], peak.value);
}

// Starts from a near-half-turn rotation, with the model moved 20 Å further along x.
TEST(Fitting, GlobalSearchFindsTheTruePoseFromAnyStart) {
  // 6 A map of 1A8O; the model turned by a random rotation and put 20 A away.
  const ElectronDensity map = vk_test::simulatedMap(protein(), 6.0f, 2.0f, 12.0f, 1.0 / 3.0, 11);
  vk_test::Lcg64 g(31);
  RigidMotion move = vk_test::randomMove(g, 3.14159, 0, vk_test::centroidOf(protein()));
  move.translation[0] += 20;
  const Model start = vk_test::movedBy(protein(), move);
  FitOptions opt;
  opt.search = FitSearch::global;
  // A 20° step gives 2048 rotations, which is 4·8³.
  opt.angleStep = 20;
  opt.poses = 3;
  std::size_t calls = 0, lastDone = 0;
  // Progress must rise strictly, always report 2048 as the total, end at 2048 and arrive in more
  // than one call.
  opt.progress = [&](std::size_t done, std::size_t total) {
    ++calls;
    EXPECT_GT(done, lastDone);
    EXPECT_EQ(total, 2048u);
    lastDone = done;
  };
  FitResult r;
  std::string error;
  ASSERT_TRUE(fitModelToMap(map, start, opt, r, error)) << error;
  EXPECT_EQ(r.rotations, 2048u);
  EXPECT_EQ(lastDone, 2048u);
  EXPECT_GT(calls, 1u);
  ASSERT_GE(r.poses.size(), 1u);
  EXPECT_LE(r.poses.size(), 3u);
  EXPECT_LT(vk_test::caRmsd(r.poses[0].model, protein()), 1.0);
  // Poses come sorted by rscc, highest first.
  for (std::size_t k = 1; k < r.poses.size(); ++k) EXPECT_GE(r.poses[k - 1].rscc, r.poses[k].rscc);
}

// Moves each half of 1A8O by its own random move, about 6.9° (0.12 rad) and 1.5 Å, then checks
// that per-chain bodies undo both moves.
TEST(Fitting, ChainBodiesRecoverChainsMovedDifferently) {
  const Model truth = twoChains();
  const ElectronDensity map = vk_test::simulatedMap(truth, 4.0f, 1.5f, 12.0f, 1.0 / 3.0, 13);
  Model start = truth;
  vk_test::Lcg64 g(41);
  for (std::size_t c = 0; c < 2; ++c) {
    Model one;
    one.chains = {truth.chains[c]};
    // Wrapping the chain in a one-chain model centres its move on that chain's own centroid.
    const Model moved = vk_test::movedBy(one, vk_test::randomMove(g, 0.12, 1.5, vk_test::centroidOf(one)));
    start.chains[c] = moved.chains[0];
  }
  FitOptions opt;
  opt.bodies = FitBodies::chain;
  FitResult r;
  std::string error;
  ASSERT_TRUE(fitModelToMap(map, start, opt, r, error)) << error;
  const PoseFit& p = r.poses[0];
  ASSERT_EQ(p.bodies.size(), 2u);
  // Bodies follow the model's chain order: the first keeps 1A8O's chain id, and the second is the
  // "B" that twoChains gives.
  EXPECT_EQ(p.bodies[0].chain, truth.chains[0].id);
  EXPECT_EQ(p.bodies[1].chain, "B");
  EXPECT_LT(vk_test::caRmsd(p.model, truth), 0.1);
  // Each chain's reported transform takes its input chain onto its fitted chain.
  for (std::size_t c = 0; c < 2; ++c) {
    Model in, fitted;
    in.chains = {start.chains[c]};
    fitted.chains = {p.model.chains[c]};
    EXPECT_LT(vk_test::atomRmsd(vk_test::movedBy(in, p.bodies[c].transform), fitted), 1e-3);
  }
  // One body for the whole model cannot undo two different moves.
  FitResult whole;
  ASSERT_TRUE(fitModelToMap(map, start, FitOptions(), whole, error));
  // With default options the whole model is a single body, and the fit stays more than 0.3 Å off.
  EXPECT_GT(vk_test::caRmsd(whole.poses[0].model, truth), 0.3);
}

TEST(Fitting, BodyLabelsHoldNoBlank) {
  // Whitespace-separated readers of the result tables need one field per label.
  const std::pair<const char*, const char*> cases[] = {
      {"E", "chain:E"}, {"AB", "chain:AB"}, {" ", "chain:"}, {"", "chain:"}, {" A ", "chain:A"}, {"A B", "chain:A_B"},
      {"A\tB", "chain:A_B"}};
  // Blanks at either end are dropped, each inner blank or tab becomes "_", and a blank or empty id
  // leaves just "chain:".
  for (const auto& [chain, label] : cases) EXPECT_EQ(fitBodyLabel(chain), label) << '"' << chain << '"';
}

// Runs a local fit and a global per-chain fit with 1, 2 and 3 threads. Every value must be
// bit-identical, since EXPECT_EQ compares floats exactly.
TEST(Fitting, ResultsAreTheSameForAnyThreadCount) {
  const ElectronDensity map = vk_test::simulatedMap(protein(), 6.0f, 2.0f, 10.0f, 1.0 / 3.0, 17);
  vk_test::Lcg64 g(51);
  const Model start = vk_test::movedBy(protein(), vk_test::randomMove(g, 0.2, 2, vk_test::centroidOf(protein())));
  std::vector<FitResult> runs;
  for (int t : {1, 2, 3}) {
    setThreads(t);
    FitOptions local, global;
    global.search = FitSearch::global;
    global.angleStep = 30;
    global.poses = 2;
    global.bodies = FitBodies::chain;
    std::string error;
    runs.emplace_back();
    EXPECT_TRUE(fitModelToMap(map, start, local, runs.back(), error));
    runs.emplace_back();
    EXPECT_TRUE(fitModelToMap(map, start, global, runs.back(), error));
  }
  // Restores one thread, so the tests that run after this one are not affected.
  setThreads(1);
  for (std::size_t k = 2; k < runs.size(); ++k) {
    // Runs alternate local and global, so k % 2 picks the one-thread run of the same kind: k = 5
    // compares runs[1] (global, 1 thread) with the global run on 3 threads.
    const FitResult &a = runs[k % 2], &b = runs[k];
    ASSERT_EQ(a.poses.size(), b.poses.size());
    for (std::size_t p = 0; p < a.poses.size(); ++p) {
      EXPECT_EQ(a.poses[p].transform.rotation, b.poses[p].transform.rotation);
      EXPECT_EQ(a.poses[p].transform.translation, b.poses[p].transform.translation);
      EXPECT_EQ(a.poses[p].overlap, b.poses[p].overlap);
      EXPECT_EQ(a.poses[p].rscc, b.poses[p].rscc);
      EXPECT_EQ(a.poses[p].searchScore, b.poses[p].searchScore);
    }
  }
}

TEST(Fitting, FailuresAndTheIterationLimit) {
  std::string error;
  FitResult r;
  // Each bad input must fail with its own message. The same r and error are reused from call to
  // call.
  EXPECT_FALSE(fitModelToMap(proteinMap(), Model(), FitOptions(), r, error));
  EXPECT_EQ(error, "the model has no atoms");
  ElectronDensity noResolution = proteinMap();
  noResolution.effectiveResolution = 0;
  noResolution.resolutionBlurB = 0;
  EXPECT_FALSE(fitModelToMap(noResolution, protein(), FitOptions(), r, error));
  // Only the message's start is fixed: rfind at position 0 is a prefix test.
  EXPECT_EQ(error.rfind("the map has no resolution", 0), 0u) << error;
  RigidMotion far;
  far.translation = {500, 0, 0};
  // A 500 Å shift along x takes every atom out of the map.
  EXPECT_FALSE(fitModelToMap(proteinMap(), vk_test::movedBy(protein(), far), FitOptions(), r, error));
  EXPECT_EQ(error, "every atom of the model lies outside the map");
  Model notANumber = protein();
  // Writes NaN into the z coordinate of atom 1 of residue 3 in the first chain.
  notANumber.chains[0].residues[3].atoms[1].xyz[2] = std::nanf("");
  EXPECT_FALSE(fitModelToMap(proteinMap(), notANumber, FitOptions(), r, error));
  EXPECT_EQ(error, "the model has atoms whose coordinates are not finite numbers");
  // A map holding a value that is not a number ends the fit (no endless line search).
  ElectronDensity damaged = proteinMap();
  damaged.density[damaged.density.size() / 2] = std::nanf("");
  // A NaN voxel does not fail the fit. The fit still returns, within 200 iterations.
  EXPECT_TRUE(fitModelToMap(damaged, protein(), FitOptions(), r, error));
  EXPECT_LE(r.poses[0].iterations, 200);

  vk_test::Lcg64 g(61);
  const Model start = vk_test::movedBy(protein(), vk_test::randomMove(g, 0.2, 2, vk_test::centroidOf(protein())));
  FitOptions opt;
  // With only 3 iterations allowed, the fit stops unconverged, and the count reported is exactly
  // that limit.
  opt.maxIterations = 3;
  ASSERT_TRUE(fitModelToMap(proteinMap(), start, opt, r, error));
  EXPECT_FALSE(r.poses[0].converged);
  EXPECT_EQ(r.poses[0].iterations, 3);
}
