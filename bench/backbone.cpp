// Benchmarks of the backbone routines on compact synthetic chains of 1,000 and 10,000 residues.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "backbone/gap_closing.hpp"
#include "backbone/hbond_energy.hpp"
#include "backbone/moves.hpp"
#include "backbone/secondary_structure.hpp"
#include "geometry/point3.hpp"
#include "geometry/random.hpp"

namespace {

constexpr float kPi = 3.1415927f;

// A chain of ten-residue segments, alternately helix and strand, each built from its torsions and
// set down on a lattice filling a box, so the residue density stays the same at every size.
std::vector<point3f> compactChain(int n) {
  const auto rad = [](float d) { return d * kPi / 180.0f; };
  const auto put = [&](point3d a, point3d b, point3d c, float tor, float len, float ang, point3d& out) {
    tor2pos22(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, rad(tor), len, rad(ang), &out.x, &out.y, &out.z);
  };
  const int segments = (n + 9) / 10;
  const int side = static_cast<int>(std::ceil(std::cbrt(segments / 3.0)));
  std::vector<point3f> ch(n);
  for (int s = 0; s < segments; ++s) {
    const bool helix = s % 2 == 0;
    const float phiDeg = helix ? 303.0f : 240.0f, psiDeg = helix ? 313.0f : 130.0f;
    const int first = 10 * s;
    const int gx = s % side, gy = (s / side) % side, gz = s / (side * side);
    const point3d origin = setv(10.0f * gx, 10.0f * gy, 36.0f * gz);
    for (int k = 0; k < 10 && first + k < n; ++k) {
      point3f& q = ch[first + k];
      q.aa = helix ? 'A' : 'V';
      q.aaIndex = helix ? 0 : 17;
      q.ssPred = helix ? 'H' : 'E';
      if (k == 0) {
        q.n = setv(origin.x, origin.y + 1.458f, origin.z);
        q.ca = origin;
        q.c = setv(origin.x + 1.525f * std::sin(rad(111.0f)), origin.y + 1.525f * std::cos(rad(111.0f)), origin.z);
        continue;
      }
      const point3f& p = ch[first + k - 1];
      put(p.n, p.ca, p.c, psiDeg, 1.329f, 116.2f, q.n);
      put(p.ca, p.c, q.n, 180.0f, 1.458f, 121.7f, q.ca);
      put(p.c, q.n, q.ca, phiDeg, 1.525f, 111.0f, q.c);
    }
  }
  return ch;
}

void BM_calcsse2(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<point3f> ch = compactChain(n);
  std::vector<poseCoord> pose;
  std::vector<boneinfo> bone(n);
  for (int r = 0; r < n; ++r) {
    const point3d* atoms[3] = {&ch[r].n, &ch[r].ca, &ch[r].c};
    for (int k = 0; k < 3; ++k) {
      poseCoord c;
      c.xyz = std::vector<float>{atoms[k]->x, atoms[k]->y, atoms[k]->z};
      bone[r].atomIndex[k] = static_cast<int>(pose.size());
      pose.push_back(c);
    }
  }
  for (auto _ : state) {
    calcsse2(bone, n, pose);
    benchmark::DoNotOptimize(bone.data());
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_calcsse2)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_energyhbondcanc(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<point3f> ch = compactChain(n);
  for (auto _ : state) benchmark::DoNotOptimize(energyhbondcanc(ch, n));
  state.SetComplexityN(n);
}
BENCHMARK(BM_energyhbondcanc)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_energyhbondnhoc2(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<point3f> ch = compactChain(n);
  for (auto _ : state) benchmark::DoNotOptimize(energyhbondnhoc2(ch, n));
  state.SetComplexityN(n);
}
BENCHMARK(BM_energyhbondnhoc2)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Relaxing a distorted 20-residue stretch of a helix.
void BM_mcfragsweepLMP2(benchmark::State& state) {
  const std::vector<point3f> base = compactChain(40);
  std::vector<point3f> bent = base;
  for (int r = 5; r < 25; ++r) bent[r].ca = setv(bent[r].ca.x + 0.3f, bent[r].ca.y - 0.2f, bent[r].ca.z);
  int ok = 0;
  for (auto _ : state) {
    std::vector<point3f> w = bent;
    mtRNG.seed(5489);
    ok += mcfragsweepLMP2(w, 40, 5, 25);
    benchmark::DoNotOptimize(w.data());
  }
  state.counters["converged"] = benchmark::Counter(ok, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_mcfragsweepLMP2)->Unit(benchmark::kMicrosecond);

// Closing a 12-residue gap between ends 25 Å apart.
void BM_connectgap(benchmark::State& state) {
  std::vector<poseCoord> pose;
  for (int k = 0; k < 12; ++k) {
    poseCoord c;
    c.elt = "CA";
    c.xyz = std::vector<float>{k == 11 ? 25.0f : 0.0f, k == 0 || k == 11 ? 0.0f : 100.0f + 10.0f * k, 0.0f};
    pose.push_back(c);
  }
  for (auto _ : state) {
    std::vector<poseCoord> w = pose;
    mtRNG.seed(5489);
    connectgap(w);
    benchmark::DoNotOptimize(w.data());
  }
}
BENCHMARK(BM_connectgap)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
