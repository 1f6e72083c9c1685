// Rigid-body fitting: a local fit of a 6,000-atom model into a 256^3 map (spline coefficients
// included), and the global search at 10 degrees on a 128^3 map. Models are copies of 1A8O
// side by side (one rigid model); maps are their own density at the stated resolution, 1 A
// voxels, the model moved away a little (local) or placed anywhere (global).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/threads.hpp"
#include "density/electron_density.hpp"
#include "fitting/map_fit.hpp"
#include "fitting/rigid_body_fit.hpp"
#include "structure/structure_file.hpp"
#include "tests/support/fit_maps.hpp"

using namespace vornask;

namespace {

// Copies of 1A8O on a grid 36 A apart, as one chain each, centred at `centre`; at least
// `atoms` atoms (whole copies, then the last copy cut to the count).
Model tiled(std::size_t atoms, double centre) {
  Model one;
  const std::string here = __FILE__;
  readStructure(here.substr(0, here.find_last_of('/') + 1) + "../tests/data/1A8O.pdb", one);
  const Vec3d c = vk_test::centroidOf(one);
  Model out;
  std::size_t n = 0;
  for (int k = 0; n < atoms; ++k) {
    RigidMotion t;
    const int ix = k % 3, iy = (k / 3) % 2, iz = k / 6;
    const double off[3] = {36.0 * (ix - 1), 36.0 * (iy - 0.5), 36.0 * (iz - 0.5)};
    for (int i = 0; i < 3; ++i) t.translation[i] = centre + off[i] - c[i];
    Model copy = vk_test::movedBy(one, t);
    copy.chains[0].id = std::string(1, (char)('A' + k));
    for (Residue& r : copy.chains[0].residues) {
      if (n + r.atoms.size() > atoms) r.atoms.resize(atoms - n);
      n += r.atoms.size();
    }
    out.chains.push_back(copy.chains[0]);
  }
  return out;
}

ElectronDensity cubeMap(const Model& m, int n, float resolution) {
  ElectronDensity map;
  map.setupFromCell({(float)n, (float)n, (float)n}, {90, 90, 90}, {n, n, n}, {0, 0, 0}, resolution);
  FArray3D<float> rho, mask;
  map.calcRhoC(vk_test::atomsOf(m), 0.0f, rho, mask, 0.0f, 600.0f, 0.0f);
  map.density = rho;
  return map;
}

struct LocalCase {
  Model truth, start;
  ElectronDensity map;
};

LocalCase& localCase() {
  static std::unique_ptr<LocalCase> c;
  if (!c) {
    c.reset(new LocalCase);
    c->truth = tiled(6000, 128.0);
    c->map = cubeMap(c->truth, 256, 4.0f);
    vk_test::Lcg64 g(3);
    c->start = vk_test::movedBy(c->truth, vk_test::randomMove(g, 0.2, 2.0, vk_test::centroidOf(c->truth)));
  }
  return *c;
}

// The fit proper: spline coefficients of the whole map, then the quasi-Newton fit.
void BM_LocalFit6000Atoms256(benchmark::State& state) {
  setThreads((int)state.range(0));
  LocalCase& c = localCase();
  RigidBody body;
  for (const poseCoord& p : vk_test::atomsOf(c.start)) {
    body.xyz.push_back({p.xyz[0], p.xyz[1], p.xyz[2]});
    body.weight.push_back(6.0);
  }
  int iterations = 0;
  for (auto _ : state) {
    const MapInterpolant field(c.map);
    const LocalFit f = fitRigidBody(field, body, 200);
    iterations = f.iterations;
    benchmark::DoNotOptimize(f.overlap);
  }
  state.counters["atoms"] = (double)body.xyz.size();
  state.counters["steps"] = iterations;
  setThreads(1);
}
BENCHMARK(BM_LocalFit6000Atoms256)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole call as the command makes it: also rscc and matchpose before and after.
void BM_FitModelToMapLocal6000Atoms256(benchmark::State& state) {
  setThreads((int)state.range(0));
  LocalCase& c = localCase();
  double rmsd = 0;
  for (auto _ : state) {
    FitResult r;
    std::string error;
    fitModelToMap(c.map, c.start, FitOptions(), r, error);
    rmsd = vk_test::caRmsd(r.poses.at(0).model, c.truth);
  }
  state.counters["ca_rmsd_to_truth"] = rmsd;
  setThreads(1);
}
BENCHMARK(BM_FitModelToMapLocal6000Atoms256)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);

// Global search at 10 degrees, 6 A, 128^3 map, four copies of 1A8O as the model.
void BM_GlobalSearch10Degrees128(benchmark::State& state) {
  setThreads((int)state.range(0));
  static const Model truth = tiled(4 * 523, 64.0);
  static const ElectronDensity map = cubeMap(truth, 128, 6.0f);
  vk_test::Lcg64 g(5);
  RigidMotion away = vk_test::randomMove(g, 3.0, 0, vk_test::centroidOf(truth));
  away.translation[0] += 15;
  const Model start = vk_test::movedBy(truth, away);
  double rmsd = 0;
  std::size_t rotations = 0;
  for (auto _ : state) {
    FitOptions opt;
    opt.search = FitSearch::global;
    FitResult r;
    std::string error;
    fitModelToMap(map, start, opt, r, error);
    rmsd = vk_test::caRmsd(r.poses.at(0).model, truth);
    rotations = r.rotations;
  }
  state.counters["rotations"] = (double)rotations;
  state.counters["ca_rmsd_to_truth"] = rmsd;
  setThreads(1);
}
BENCHMARK(BM_GlobalSearch10Degrees128)->Arg(2)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
