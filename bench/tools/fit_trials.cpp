// Trials of the rigid-body fit on maps simulated from real entries: local fits from random
// moves, global searches from random orientations and positions, and an NMR model fitted into
// another model's map. Prints the success rates.
//
//   fit_trials ENTRY.pdb [--local N] [--global N] [--angle-step D] [--resolutions R...]
//              [--nmr MAP MODEL] [--threads T]
//
// For each resolution R (default 4 and 6 A): a map of the entry on a grid of R/3 A voxels with a
// 12 A margin, plus Gaussian noise of 1/3 of the map's standard deviation. Local trials move the
// model by a random rotation of up to 15 degrees about its centroid and a shift of up to 3 A,
// fit, and count a success when every CA comes back within 0.1 A CA RMSD of the true pose.
// Global trials turn the model by a uniformly random rotation and put its centroid at a random
// point inside the map, search, and count a success when the first-ranked pose is within 1 A CA
// RMSD. Every fit's rscc is compared with the rscc at the true pose.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/threads.hpp"
#include "density/electron_density.hpp"
#include "fitting/map_fit.hpp"
#include "structure/structure_file.hpp"
#include "../../tests/support/fit_maps.hpp"

using namespace vornask;

namespace {

constexpr double kPi = 3.141592653589793;

RigidMotion uniformPlacement(vk_test::Lcg64& g, const ElectronDensity& map, const Vec3d& centroid) {
  std::array<double, 4> q;
  double s = 0;
  for (double& x : q) {
    const double u1 = 1.0 - g.uniform(), u2 = g.uniform();
    x = std::sqrt(-2 * std::log(u1)) * std::cos(2 * kPi * u2);
    s += x * x;
  }
  for (double& x : q) x /= std::sqrt(s);
  RigidMotion t;
  t.rotation = rotationFromQuaternion(q);
  // A random point of the box, in its middle 60 % along each axis so the model stays inside.
  Vec3d frac;
  const int ext[3] = {map.density.u1(), map.density.u2(), map.density.u3()};
  for (int d = 0; d < 3; ++d) frac[d] = (map.gridOrigin[d] + (0.2 + 0.6 * g.uniform()) * (ext[d] - 1)) / map.cellGrid[d];
  Vec3d p{0, 0, 0};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) p[i] += map.fracToCart[i][j] * frac[j];
  const Vec3d rc = rotate(t.rotation, centroid);
  for (int i = 0; i < 3; ++i) t.translation[i] = p[i] - rc[i];
  return t;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fit_trials ENTRY.pdb [--local N] [--global N] [--angle-step D] "
                         "[--resolutions R...] [--nmr MAP MODEL] [--threads T]\n");
    return 2;
  }
  const std::string entry = argv[1];
  int localTrials = 100, globalTrials = 20, threadCount = 1;
  double angleStep = 10;
  std::vector<float> resolutions;
  std::string nmrMap, nmrModel;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--local" && more) localTrials = std::atoi(argv[++i]);
    else if (a == "--global" && more) globalTrials = std::atoi(argv[++i]);
    else if (a == "--angle-step" && more) angleStep = std::atof(argv[++i]);
    else if (a == "--threads" && more) threadCount = std::atoi(argv[++i]);
    else if (a == "--nmr" && i + 2 < argc) {
      nmrMap = argv[++i];
      nmrModel = argv[++i];
    } else if (a == "--resolutions") {
      while (i + 1 < argc && argv[i + 1][0] != '-') resolutions.push_back((float)std::atof(argv[++i]));
    } else {
      std::fprintf(stderr, "fit_trials: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (resolutions.empty()) resolutions = {4.0f, 6.0f};
  setThreads(threadCount);
  Model truth;
  if (!readStructure(entry, truth)) return 1;
  std::size_t atoms = 0;
  for (const Chain& c : truth.chains)
    for (const Residue& r : c.residues) atoms += r.atoms.size();
  std::printf("entry %s: %zu atoms; threads %d\n", entry.c_str(), atoms, threads());
  const Vec3d centroid = vk_test::centroidOf(truth);

  for (float res : resolutions) {
    const ElectronDensity map = vk_test::simulatedMap(truth, res, res / 3.0f, 12.0f, 1.0 / 3.0, 1000 + (int)res);
    std::string error;
    FitResult atTruth;
    FitOptions opt;
    opt.maxIterations = 1;  // only rscc_before, the correlation at the true pose, is used
    fitModelToMap(map, truth, opt, atTruth, error);
    const float truthRscc = atTruth.poses.at(0).rsccBefore;
    std::printf("%.1f A map: %dx%dx%d voxels of %.3f A; rscc at the true pose %.6f\n", res, map.density.u1(),
                map.density.u2(), map.density.u3(), res / 3.0, truthRscc);

    vk_test::Lcg64 g(77 + (int)res);
    int ok = 0, unconverged = 0, lower = 0;
    double worst = 0, worstDrop = 0, iterations = 0;
    auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < localTrials; ++t) {
      const Model moved = vk_test::movedBy(truth, vk_test::randomMove(g, 15 * kPi / 180, 3.0, centroid));
      FitResult r;
      if (!fitModelToMap(map, moved, FitOptions(), r, error)) return 1;
      const PoseFit& p = r.poses[0];
      const double rmsd = vk_test::caRmsd(p.model, truth);
      ok += rmsd < 0.1;
      worst = std::max(worst, rmsd);
      unconverged += !p.converged;
      iterations += p.iterations;
      lower += p.rscc < truthRscc - 0.001f;
      worstDrop = std::max(worstDrop, (double)truthRscc - p.rscc);
    }
    if (localTrials > 0)
      std::printf("  local:  %d of %d within 0.1 A CA RMSD (%.0f %%), worst %.4f A; %d not converged; "
                  "mean %.1f iterations; rscc below truth - 0.001: %d (largest drop %.6f); %.2f s per fit\n",
                  ok, localTrials, 100.0 * ok / localTrials, worst, unconverged, iterations / localTrials, lower,
                  worstDrop, seconds(start) / localTrials);

    ok = 0;
    lower = 0;
    worst = 0;
    worstDrop = -1;
    start = std::chrono::steady_clock::now();
    FitOptions global;
    global.search = FitSearch::global;
    global.angleStep = angleStep;
    for (int t = 0; t < globalTrials; ++t) {
      const Model placed = vk_test::movedBy(truth, uniformPlacement(g, map, centroid));
      FitResult r;
      if (!fitModelToMap(map, placed, global, r, error)) return 1;
      const double rmsd = vk_test::caRmsd(r.poses[0].model, truth);
      ok += rmsd < 1.0;
      worst = std::max(worst, rmsd);
      lower += r.poses[0].rscc < truthRscc - 0.001f;
      worstDrop = std::max(worstDrop, (double)truthRscc - r.poses[0].rscc);
      std::printf("    global trial %d: first pose %.4f A CA RMSD, rscc %.6f, %zu poses, %zu rotations\n", t + 1,
                  rmsd, r.poses[0].rscc, r.poses.size(), r.rotations);
      std::fflush(stdout);
    }
    if (globalTrials > 0)
      std::printf("  global: %d of %d ranked first within 1 A CA RMSD (%.0f %%), worst %.3f A; rscc below "
                  "truth - 0.001: %d (largest drop %.6f); %.1f s per search at %g degrees\n",
                  ok, globalTrials, 100.0 * ok / globalTrials, worst, lower, worstDrop, seconds(start) / globalTrials,
                  angleStep);
    std::fflush(stdout);
  }

  if (!nmrMap.empty()) {
    ElectronDensity map;
    if (!map.readMRCandResize(nmrMap, 0.0f, 0.0f)) return 1;
    Model model;
    if (!readStructure(nmrModel, model)) return 1;
    FitResult r;
    std::string error;
    if (!fitModelToMap(map, model, FitOptions(), r, error)) return 1;
    std::printf("NMR: %s into %s: rscc %.6f -> %.6f, matchpose %.6f -> %.6f, moved %.3f A RMSD, %d iterations\n",
                nmrModel.c_str(), nmrMap.c_str(), r.poses[0].rsccBefore, r.poses[0].rscc, r.poses[0].matchposeBefore,
                r.poses[0].matchpose, r.poses[0].rmsdToInput, r.poses[0].iterations);
  }
  return 0;
}
