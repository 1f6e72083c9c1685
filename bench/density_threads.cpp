// Model density, matchpose and getRSCC on one and two threads: a 256^3 map of a 1 A grid and a
// model of about 6,300 atoms (seven copies of examples/1LCD_model1.pdb without hydrogens, spread
// through the cell).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/messages.hpp"
#include "core/threads.hpp"
#include "density/electron_density.hpp"
#include "structure/pose_files.hpp"
#include "tests/support/lcg.hpp"

using namespace vornask;

namespace {

struct Inputs {
  ElectronDensity map;
  std::vector<poseCoord> pose;
  FArray3D<float> rho, mask;  // the model density of `pose` and its mask
  bool ok = false;
};

Inputs& inputs() {
  static Inputs in = [] {
    Inputs s;
    setMessageSink(silentMessageSink());  // the unknown element keys of some hydrogens
    const std::string here = __FILE__;
    const std::string path = here.substr(0, here.find_last_of('/') + 1) + "../examples/1LCD_model1.pdb";
    std::vector<poseCoord> one;
    readPDBcoords(path, one);
    if (one.empty()) return s;
    for (int copy = 0; copy < 7; ++copy) {
      const float shift[3] = {30.0f + 60.0f * (copy % 4), 40.0f + 100.0f * (copy / 4), 40.0f + 22.0f * copy};
      for (poseCoord a : one) {
        for (int k = 0; k < 3; ++k) a.xyz[k] += shift[k];
        s.pose.push_back(a);
      }
    }
    if (!s.map.setupFromCell({256, 256, 256}, {90, 90, 90}, {256, 256, 256}, {0, 0, 0}, 3.0f)) return s;
    // The map: the model's own density with noise, so that every correlation is a real number.
    s.map.calcRhoC(s.pose, 0.0f, s.rho, s.mask, 0.0f, 600.0f, 0.0f);
    FArray3D<float> noisy = s.rho;
    vk_test::Lcg32 rng(5);
    for (std::size_t i = 0; i < noisy.size(); ++i) noisy[i] += 0.1f * (rng.uniformFloat() - 0.5f);
    s.map.density = noisy;
    s.ok = true;
    return s;
  }();
  return in;
}

// Runs `body` with state.range(0) threads.
template <class Body>
void withThreads(benchmark::State& state, Body&& body) {
  Inputs& in = inputs();
  if (!in.ok) {
    state.SkipWithError("examples/1LCD_model1.pdb not found, or no memory for the map");
    return;
  }
  setThreads((int)state.range(0));
  for (auto _ : state) body(in);
  setThreads(1);
  state.counters["atoms"] = (double)in.pose.size();
}

void BM_CalcRhoC(benchmark::State& state) {
  withThreads(state, [](Inputs& in) {
    // Fresh output grids, as a program that calls it once has.
    FArray3D<float> rho, mask;
    in.map.calcRhoC(in.pose, 0.0f, rho, mask, 0.0f, 600.0f, 0.0f);
    benchmark::DoNotOptimize(rho.data());
  });
}
BENCHMARK(BM_CalcRhoC)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// Into grids of the right shape from an earlier call: no page faults, only the work itself.
void BM_CalcRhoCSameGrids(benchmark::State& state) {
  FArray3D<float> rho, mask;
  withThreads(state, [&](Inputs& in) {
    in.map.calcRhoC(in.pose, 0.0f, rho, mask, 0.0f, 600.0f, 0.0f);
    benchmark::DoNotOptimize(rho.data());
  });
}
BENCHMARK(BM_CalcRhoCSameGrids)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Matchpose(benchmark::State& state) {
  withThreads(state, [](Inputs& in) { benchmark::DoNotOptimize(in.map.matchpose({in.pose})); });
}
BENCHMARK(BM_Matchpose)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_GetRSCC(benchmark::State& state) {
  withThreads(state, [](Inputs& in) { benchmark::DoNotOptimize(in.map.getRSCC(in.rho, in.mask)); });
}
BENCHMARK(BM_GetRSCC)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
