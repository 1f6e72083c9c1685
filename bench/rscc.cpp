// Speed of the rscc command's correlation on a 256^3 map and a model of about 6,000 atoms (seven
// copies of examples/1LCD_model1.pdb spread through the cell): one calcRhoC plus getRSCC, against
// the whole per-residue (and per-chain) computation, which adds one pass over the atoms' mask
// voxels rather than one over the grid per residue.
#include <benchmark/benchmark.h>

#include <string>

#include "density/electron_density.hpp"
#include "structure/pdb_reader.hpp"
#include "tests/support/lcg.hpp"
#include "density/map_model_correlation.hpp"

using namespace vornask;

namespace {

struct Inputs {
  ElectronDensity map;
  Model model;
  bool ok = false;
};

Inputs& inputs() {
  static Inputs in = [] {
    Inputs s;
    const std::string here = __FILE__;
    const std::string path = here.substr(0, here.find_last_of('/') + 1) + "../examples/1LCD_model1.pdb";
    Model one;
    readpdbstructurex(path.c_str(), one);
    if (one.chains.empty()) return s;
    for (int copy = 0; copy < 7; ++copy) {
      const float shift[3] = {30.0f + 60.0f * (copy % 4), 40.0f + 100.0f * (copy / 4), 40.0f + 22.0f * copy};
      for (Chain c : one.chains) {
        for (Residue& r : c.residues)
          for (Atom& a : r.atoms)
            for (int k = 0; k < 3; ++k) a.xyz[k] += shift[k];
        s.model.chains.push_back(c);
      }
    }
    if (!s.map.setupFromCell({256, 256, 256}, {90, 90, 90}, {256, 256, 256}, {0, 0, 0}, 3.0f)) return s;
    // The map: the model's own density with noise, so that every correlation is a real number.
    FArray3D<float> rho, mask;
    s.map.calcRhoC(modelPose(s.model), 0.0f, rho, mask, 0.0f, 600.0f, 0.0f);
    vk_test::Lcg32 rng(5);
    for (std::size_t i = 0; i < rho.size(); ++i) rho[i] += 0.1f * (rng.uniformFloat() - 0.5f);
    s.map.density = rho;
    s.ok = true;
    return s;
  }();
  return in;
}

void BM_CalcRhoCAndGetRSCC(benchmark::State& state) {
  Inputs& in = inputs();
  if (!in.ok) {
    state.SkipWithError("examples/1LCD_model1.pdb not found, or no memory for the map");
    return;
  }
  const std::vector<poseCoord> pose = modelPose(in.model);
  for (auto _ : state) {
    // Fresh output grids, as a program that calls it once has (and as the rscc computation has).
    FArray3D<float> rho, mask;
    in.map.calcRhoC(pose, 0.0f, rho, mask, 0.0f, 600.0f, 0.0f);
    benchmark::DoNotOptimize(in.map.getRSCC(rho, mask));
  }
  state.counters["atoms"] = (double)pose.size();
}
BENCHMARK(BM_CalcRhoCAndGetRSCC)->Unit(benchmark::kMillisecond);

void runCorrelation(benchmark::State& state, bool perChain) {
  Inputs& in = inputs();
  if (!in.ok) {
    state.SkipWithError("examples/1LCD_model1.pdb not found, or no memory for the map");
    return;
  }
  CorrelationOptions opt;
  opt.perResidue = true;
  opt.perChain = perChain;
  MapModelCorrelation c;
  for (auto _ : state) {
    correlateModel(in.map, in.model, opt, c);
    benchmark::DoNotOptimize(c.overall);
  }
  state.counters["residues"] = (double)c.residues.size();
}

void BM_RsccPerResidue(benchmark::State& state) { runCorrelation(state, false); }
void BM_RsccPerResidueAndChain(benchmark::State& state) { runCorrelation(state, true); }
BENCHMARK(BM_RsccPerResidue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RsccPerResidueAndChain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
