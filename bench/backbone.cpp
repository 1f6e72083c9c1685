// Benchmarks of the backbone routines on compact chains of 1,000 to 30,000 residues.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "backbone/gap_closing.hpp"
#include "backbone/hbond_energy.hpp"
#include "backbone/model_chain.hpp"
#include "backbone/moves.hpp"
#include "backbone/secondary_structure.hpp"
#include "geometry/point3.hpp"
#include "geometry/random.hpp"
#include "structure/pdb_reader.hpp"

using namespace vornask;

namespace {

// Backbone residues of a test structure of the source tree.
std::vector<point3f> readBackbone(const char* file) {
  // The data path is built from this source file's own directory.
  std::string path = __FILE__;
  path = path.substr(0, path.find_last_of('/')) + "/../tests/data/" + file;
  Model model;
  readpdbstructurex(path.c_str(), model);
  return backboneChain(model);
}

// Copies of a helical domain (1A8O) and a β fibril (2BEG) set side by side on a lattice filling a
// box, so the residue density of a compact protein is kept at every size. The given letters come
// from calcsse2.
std::vector<point3f> compactChain(int n) {
  // The two structures are read once per process and shared by every benchmark and size.
  static const std::vector<point3f> parts[2] = {readBackbone("1A8O.pdb"), readBackbone("2BEG.pdb")};
  // If a file is missing, the chain is empty and each benchmark skips with an error.
  if (parts[0].empty() || parts[1].empty()) return {};
  float extent = 0.0f;
  point3d lo[2];
  for (int k = 0; k < 2; ++k) {
    point3d mn = parts[k][0].ca, mx = mn;
    for (const point3f& p : parts[k]) {
      mn = setv(std::min(mn.x, p.ca.x), std::min(mn.y, p.ca.y), std::min(mn.z, p.ca.z));
      mx = setv(std::max(mx.x, p.ca.x), std::max(mx.y, p.ca.y), std::max(mx.z, p.ca.z));
    }
    lo[k] = mn;
    // extent is the largest Cα span of either part along any axis, so one cell size fits both
    // parts.
    extent = std::max({extent, mx.x - mn.x, mx.y - mn.y, mx.z - mn.z});
  }
  const float spacing = extent + 4.0f;
  const int copies = n / 100 + 1;
  // Example: n 1000 gives 11 copies and a side of 3. If more copies are needed, the z index keeps
  // growing past the side.
  const int side = static_cast<int>(std::ceil(std::cbrt(static_cast<double>(copies))));
  std::vector<point3f> ch;
  ch.reserve(n);
  for (int c = 0; static_cast<int>(ch.size()) < n; ++c) {
    const int k = c % 2;
    // Copy c sits at lattice cell (c % side, (c / side) % side, c / side^2). For side 3, copy 5
    // sits at (2, 1, 0) times spacing.
    const point3d at = setv(spacing * (c % side), spacing * ((c / side) % side), spacing * (c / (side * side)));
    const point3d shift = minu(at, lo[k]);
    for (const point3f& p : parts[k]) {
      // Filling stops mid-part at exactly n residues, so the last copy may be partial.
      if (static_cast<int>(ch.size()) == n) break;
      point3f q = p;
      q.n = setv(p.n.x + shift.x, p.n.y + shift.y, p.n.z + shift.z);
      q.ca = setv(p.ca.x + shift.x, p.ca.y + shift.y, p.ca.z + shift.z);
      // The same shift goes to N, CA, C and O, so each copy keeps its shape. Other fields are
      // copied unchanged.
      q.c = setv(p.c.x + shift.x, p.c.y + shift.y, p.c.z + shift.z);
      q.o = setv(p.o.x + shift.x, p.o.y + shift.y, p.o.z + shift.z);
      ch.push_back(q);
    }
  }
  std::vector<poseCoord> pose;
  std::vector<boneinfo> bone;
  backbonePose(ch, pose, bone);
  calcsse2(bone, n, pose);
  // The calcsse2 codes are stored as the letters that numtoss gives.
  for (int r = 0; r < n; ++r) ch[r].ssPred = numtoss(bone[r].sstype);
  return ch;
}

void BM_calcsse2(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<point3f> ch = compactChain(n);
  if (ch.empty()) return state.SkipWithError("test structures not found");
  std::vector<poseCoord> pose;
  std::vector<boneinfo> bone;
  backbonePose(ch, pose, bone);
  for (auto _ : state) {
    // calcsse2 clears sstype first, so every iteration starts from the same state.
    calcsse2(bone, n, pose);
    benchmark::DoNotOptimize(bone.data());
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_calcsse2)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_energyhbondcanc(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<point3f> ch = compactChain(n);
  if (ch.empty()) return state.SkipWithError("test structures not found");
  for (auto _ : state) benchmark::DoNotOptimize(energyhbondcanc(ch, n));
  state.SetComplexityN(n);
}
BENCHMARK(BM_energyhbondcanc)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_energyhbondnhoc2(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<point3f> ch = compactChain(n);
  if (ch.empty()) return state.SkipWithError("test structures not found");
  for (auto _ : state) benchmark::DoNotOptimize(energyhbondnhoc2(ch, n));
  state.SetComplexityN(n);
}
BENCHMARK(BM_energyhbondnhoc2)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

// Relaxing a distorted 20-residue stretch of a real helical chain.
void BM_mcfragsweepLMP2(benchmark::State& state) {
  const std::vector<point3f> base = compactChain(40);
  if (base.empty()) return state.SkipWithError("test structures not found");
  std::vector<point3f> bent = base;
  // Cα atoms of residues 5..24 are moved by (0.3, -0.2, 0) A to distort the stretch that the sweep
  // relaxes.
  for (int r = 5; r < 25; ++r) bent[r].ca = setv(bent[r].ca.x + 0.3f, bent[r].ca.y - 0.2f, bent[r].ca.z);
  int ok = 0;
  for (auto _ : state) {
    std::vector<point3f> w = bent;
    // A fixed seed makes every iteration draw the same corrections.
    mtRNG.seed(5489);
    ok += mcfragsweepLMP2(w, 40, 5, 25);
    benchmark::DoNotOptimize(w.data());
  }
  // kAvgIterations divides by the iteration count, so the counter is the fraction of runs that
  // returned 1.
  state.counters["converged"] = benchmark::Counter(ok, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_mcfragsweepLMP2)->Unit(benchmark::kMicrosecond);

// Closing a 12-residue gap between ends 25 Å apart.
void BM_connectgap(benchmark::State& state) {
  std::vector<poseCoord> pose;
  for (int k = 0; k < 12; ++k) {
    poseCoord c;
    c.elt = "CA";
    // The first end is at the origin and the last at (25, 0, 0). The ten inner Cα atoms sit far
    // off at y = 100 + 10k, for example 110 A for k 1.
    c.xyz = std::vector<float>{k == 11 ? 25.0f : 0.0f, k == 0 || k == 11 ? 0.0f : 100.0f + 10.0f * k, 0.0f};
    pose.push_back(c);
  }
  for (auto _ : state) {
    // A fresh copy is made for each iteration because connectgap works on it.
    std::vector<poseCoord> w = pose;
    mtRNG.seed(5489);
    connectgap(w);
    benchmark::DoNotOptimize(w.data());
  }
}
BENCHMARK(BM_connectgap)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
