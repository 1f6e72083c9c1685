// B-spline coefficients of a 128^3 grid and the cost of one value or gradient evaluation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "density/bspline.hpp"
#include "tests/support/lcg.hpp"

using namespace vornask;

namespace {

const int kN = 128;

std::vector<double> grid() {
  std::vector<double> g((size_t)kN * kN * kN);
  // The values are a deterministic sine plus a small term repeating every 31 samples.
  for (size_t i = 0; i < g.size(); ++i) g[i] = std::sin(0.013 * (double)i) + 0.001 * (double)(i % 31);
  return g;
}

void BM_compute_coefficients3(benchmark::State& state) {
  const std::vector<double> samples = grid();
  std::vector<double> c;
  int dims[3] = {kN, kN, kN};
  for (auto _ : state) {
    // The copy is taken outside the timing because compute_coefficients3 overwrites c in place.
    state.PauseTiming();
    c = samples;
    state.ResumeTiming();
    benchmark::DoNotOptimize(SplineInterp::compute_coefficients3(c.data(), dims));
  }
}
BENCHMARK(BM_compute_coefficients3)->Unit(benchmark::kMillisecond);

// Positions spread over the grid, wrapped seams included.
std::vector<double> positions(int count) {
  std::vector<double> X(3 * (size_t)count);
  vk_test::Lcg32 rng(3);
  // Coordinates are uniform in [-1, kN+1), one voxel past every face.
  for (double& x : X) x = rng.uniform() * (kN + 2) - 1;
  return X;
}

void BM_interp3(benchmark::State& state) {
  std::vector<double> c = grid();
  int dims[3] = {kN, kN, kN};
  SplineInterp::compute_coefficients3(c.data(), dims);
  std::vector<double> X = positions(4096);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SplineInterp::interp3(c.data(), dims, &X[3 * i]));
    // Because 4096 is a power of two, the mask cycles i through the 4096 positions.
    i = (i + 1) & 4095;
  }
}
BENCHMARK(BM_interp3);

void BM_grad3(benchmark::State& state) {
  std::vector<double> c = grid();
  int dims[3] = {kN, kN, kN};
  SplineInterp::compute_coefficients3(c.data(), dims);
  std::vector<double> X = positions(4096);
  double g[3];
  size_t i = 0;
  for (auto _ : state) {
    SplineInterp::grad3(g, c.data(), dims, &X[3 * i]);
    benchmark::DoNotOptimize(g);
    // The gradient uses the same 4096-position cycle as interp3, so the two timings cover the same
    // points.
    i = (i + 1) & 4095;
  }
}
BENCHMARK(BM_grad3);

}  // namespace

BENCHMARK_MAIN();
