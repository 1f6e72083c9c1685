// The cost of the cancellation looks in two long routines: model density (6,000 atoms on a 256^3
// grid) and TM-score of a 600-residue pair, each without a check (argument 0) and with a check
// that does nothing (argument 1, which runs every look the Python bindings' Ctrl-C check does
// but never takes the interpreter lock). Without a check each look is one thread-local load.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "compare/tm_score.hpp"
#include "core/cancellation.hpp"
#include "density/electron_density.hpp"
#include "density/model_density.hpp"
#include "tests/support/lcg.hpp"

using namespace vornask;

namespace {

void withOptionalCheck(benchmark::State& state, void (*run)()) {
  int looks = 0;
  if (state.range(0) == 0) {
    for (auto _ : state) run();
  } else {
    CancellationScope scope([&looks] { ++looks; });
    for (auto _ : state) run();
  }
  state.counters["looks"] = benchmark::Counter(looks, benchmark::Counter::kAvgIterations);
}

void simulate() {
  static ElectronDensity map = [] {
    ElectronDensity m;
    m.setupFromCell({256, 256, 256}, {90, 90, 90}, {256, 256, 256}, {0, 0, 0}, 3.0f);
    return m;
  }();
  static const std::vector<poseCoord> pose = [] {
    std::vector<poseCoord> p(6000);
    const char* elts[] = {"N", "C", "C", "O", "C", "C", "S"};
    vk_test::Lcg32 rng(7);
    for (std::size_t i = 0; i < p.size(); ++i) {
      p[i].xyz = {8 + 240 * rng.uniformFloat(), 8 + 240 * rng.uniformFloat(), 8 + 240 * rng.uniformFloat()};
      p[i].B = 10 + 50 * rng.uniformFloat();
      p[i].elt = elts[i % 7];
    }
    return p;
  }();
  FArray3D<float> rho, mask;
  map.calcRhoC(pose, 0.0f, rho, mask, 0.0f, 600.0f, 0.0f);
  benchmark::DoNotOptimize(rho.data());
}

void tmScoreOfAPair() {
  static const std::size_t n = 600;
  static std::vector<double> fixed, moving;
  if (fixed.empty()) {
    // A compact helix-like chain and a copy with up to 1 Å of uniform noise per coordinate.
    vk_test::Lcg64 rng(11);
    for (std::size_t i = 0; i < n; ++i) {
      const double t = (double)i;
      const double p[3] = {10 * std::cos(t * 1.7), 10 * std::sin(t * 1.7), 1.5 * t - 0.00125 * t * t};
      for (double v : p) {
        fixed.push_back(v);
        moving.push_back(v + 2 * rng.uniform() - 1);
      }
    }
  }
  benchmark::DoNotOptimize(tmScore(moving.data(), fixed.data(), n, (uint32_t)n).tmScore);
}

void BM_calcRhoC(benchmark::State& state) { withOptionalCheck(state, simulate); }
void BM_tmScore(benchmark::State& state) { withOptionalCheck(state, tmScoreOfAPair); }

}  // namespace

BENCHMARK(BM_calcRhoC)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_tmScore)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
