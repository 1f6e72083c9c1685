// Model density simulation and model matching: 6,000 atoms on 256^3 and 512^3 grids of a
// 256 A cubic cell. The 0-atom runs measure the fixed cost of the output grids alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "density/agreement.hpp"
#include "density/electron_density.hpp"
#include "density/model_density.hpp"
#include "tests/support/lcg.hpp"

using namespace vornask;

namespace {

const float kCell = 256.0f;

// One map per grid size, kept for the whole run (building a 512^3 map is slow).
ElectronDensity& mapOf(int n) {
  static std::unique_ptr<ElectronDensity> maps[2];
  std::unique_ptr<ElectronDensity>& m = maps[n == 512];
  if (!m) {
    m.reset(new ElectronDensity);
    m->cellDim = {kCell, kCell, kCell};
    m->cellAngles = {90, 90, 90};
    m->computeCrystParams();
    m->cellGrid = {n, n, n};
    m->gridOrigin = {0, 0, 0};
    m->density.dimension(n, n, n);
    for (size_t i = 0; i < m->density.size(); ++i) m->density[i] = (float)(i % 97) * 0.01f;
    const float apix = kCell / n;
    m->gridBlurB = 16 * apix * apix;
    m->resolutionBlurB = 16 * 1.5f * 1.5f;  // 3 A map
    m->atomMask = 2.0f;
    m->caMask = 3.0f;
  }
  return *m;
}

// Atoms spread over the cell, protein-like elements and B factors.
std::vector<poseCoord> atoms(int count) {
  std::vector<poseCoord> pose(count);
  const char* elts[] = {"N", "C", "C", "O", "C", "C", "S"};
  vk_test::Lcg32 rng(7);
  for (int i = 0; i < count; ++i) {
    pose[i].xyz = {8 + 240 * rng.uniformFloat(), 8 + 240 * rng.uniformFloat(), 8 + 240 * rng.uniformFloat()};
    pose[i].B = 10 + 50 * rng.uniformFloat();
    pose[i].elt = elts[i % 7];
  }
  return pose;
}

void BM_calcRhoC(benchmark::State& state) {
  ElectronDensity& m = mapOf((int)state.range(0));
  const std::vector<poseCoord> pose = atoms((int)state.range(1));
  FArray3D<float> rho, mask;
  for (auto _ : state) {
    m.calcRhoC(pose, 0.0f, rho, mask, 0.0f, 600.0f, 0.0f);
    benchmark::DoNotOptimize(rho.data());
  }
  size_t marked = 0;
  for (size_t i = 0; i < mask.size(); ++i) marked += mask[i] != 0.0f;
  state.counters["atoms"] = (double)pose.size();
  state.counters["maskVoxels"] = (double)marked;
}
BENCHMARK(BM_calcRhoC)->Args({256, 0})->Args({256, 6000})->Args({512, 0})->Args({512, 6000})
    ->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_matchpose(benchmark::State& state) {
  ElectronDensity& m = mapOf((int)state.range(0));
  const std::vector<std::vector<poseCoord>> poses = {atoms((int)state.range(1))};
  for (auto _ : state) benchmark::DoNotOptimize(m.matchpose(poses));
}
BENCHMARK(BM_matchpose)->Args({256, 0})->Args({256, 6000})->Args({512, 0})->Args({512, 6000})
    ->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_getRSCC(benchmark::State& state) {
  ElectronDensity& m = mapOf((int)state.range(0));
  FArray3D<float> rho, mask;
  m.calcRhoC(atoms(6000), 0.0f, rho, mask, 0.0f, 600.0f, 0.0f);
  for (auto _ : state) benchmark::DoNotOptimize(m.getRSCC(rho, mask));
}
BENCHMARK(BM_getRSCC)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
