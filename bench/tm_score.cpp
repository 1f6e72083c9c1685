// Speed of TM-score and GDT (the seeded superposition search) on one pair of alpha-carbon chains:
// synthetic chains of 566 and 100 residues (a backbone-like walk, copied with a rigid motion and
// Gaussian noise of 1 Å, as bench/make_ca_models.py makes them), and the 1A8O fixture against its
// 1 Å noise copy; and the matrix of TM-scores of 1,000 structures of 100 residues (the 100-residue
// walk under random rigid motions with 1 Å noise), in pairs per CPU second. Run it from
// its own build folder (build/bench): the fixture is found relative to this file's compiled path.
// bench/tm_score_vs_tmscore.py compares whole processes with the TMscore program.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "compare/pair_matrix.hpp"
#include "compare/residue_matching.hpp"
#include "compare/tm_score.hpp"
#include "structure/atom_table.hpp"
#include "tests/support/lcg.hpp"

using namespace vornask;

namespace {

struct Pair {
  std::vector<double> moving, fixed;
  std::size_t n = 0;
};

// A standard normal draw from two uniform ones (Box-Muller, written out).
double gauss(vk_test::Lcg64& rng) {
  const double u = 1.0 - rng.uniform(), v = rng.uniform();
  return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

// A walk of 3.8 Å steps at backbone-like angles (85-150 degrees between steps), pulled slightly
// towards its start so that it stays compact; the model is the walk rotated, moved and given
// Gaussian noise of `noise` Å per coordinate.
std::vector<double> walk(std::size_t n, vk_test::Lcg64& rng) {
  std::vector<double> p = {0, 0, 0, 3.8, 0, 0};
  while (p.size() < 3 * n) {
    const double* a = &p[p.size() - 6];
    const double* b = &p[p.size() - 3];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    double d[3];
    while (true) {
      double norm = 0;
      for (int i = 0; i < 3; ++i) d[i] = gauss(rng) - 0.02 * b[i], norm += d[i] * d[i];
      norm = std::sqrt(norm);
      for (double& x : d) x /= norm;
      const double c = -(d[0] * u[0] + d[1] * u[1] + d[2] * u[2]) / 3.8;
      const double angle = std::acos(std::max(-1.0, std::min(1.0, c))) * 180.0 / 3.141592653589793;
      if (angle >= 85 && angle <= 150) break;
    }
    const double next[3] = {b[0] + 3.8 * d[0], b[1] + 3.8 * d[1], b[2] + 3.8 * d[2]};
    p.insert(p.end(), next, next + 3);
  }
  return p;
}

Pair syntheticPair(std::size_t n, double noise) {
  vk_test::Lcg64 rng(7);
  const std::vector<double> p = walk(n, rng);
  const double R[3][3] = {{0.36, 0.48, -0.8}, {-0.8, 0.6, 0.0}, {0.48, 0.64, 0.6}};
  Pair out;
  out.n = n;
  out.fixed = p;
  out.moving.resize(p.size());
  for (std::size_t k = 0; k < p.size(); k += 3)
    for (int i = 0; i < 3; ++i)
      out.moving[k + i] = R[i][0] * p[k] + R[i][1] * p[k + 1] + R[i][2] * p[k + 2] + 10.0 * i + noise * gauss(rng);
  return out;
}

std::vector<double> caOf(const char* file) {
  const std::string here = __FILE__;
  const std::string path = here.substr(0, here.find_last_of('/') + 1) + "../tests/data/compare/" + file;
  AtomTable t;
  std::string reason;
  if (!readAtomTable(path.c_str(), t, reason)) std::fprintf(stderr, "%s: %s\n", path.c_str(), reason.c_str());
  std::vector<double> xyz;
  for (uint32_t r = 0; r < t.residueCount(); ++r) {
    const int64_t a = residueAtom(t, r, " CA ");
    if (a >= 0) xyz.insert(xyz.end(), &t.xyz[3 * a], &t.xyz[3 * a + 3]);
  }
  return xyz;
}

void run(benchmark::State& state, const Pair& p) {
  TmScratch scratch;
  double tm = 0, gdt = 0;
  for (auto _ : state) {
    const TmScoreResult r = tmScore(p.moving.data(), p.fixed.data(), p.n, (uint32_t)p.n, TmScoreOptions(), scratch);
    tm = r.tmScore;
    gdt = r.gdt.ts;
    benchmark::DoNotOptimize(r);
  }
  state.counters["tm_score"] = tm;
  state.counters["gdt_ts"] = gdt;
}

void BM_TmScore566(benchmark::State& state) {
  static const Pair p = syntheticPair(566, 1.0);
  run(state, p);
}

void BM_TmScore100(benchmark::State& state) {
  static const Pair p = syntheticPair(100, 1.0);
  run(state, p);
}

void BM_TmScore1A8O(benchmark::State& state) {
  static const Pair p = [] {
    Pair s;
    s.fixed = caOf("1A8O_ref.pdb");
    s.moving = caOf("1A8O_noise.pdb");
    s.n = std::min(s.fixed.size(), s.moving.size()) / 3;
    return s;
  }();
  if (p.n == 0) {
    state.SkipWithError("1A8O fixture not found: run from build/bench");
    return;
  }
  run(state, p);
}

double processCpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// 1,000 copies of the 100-residue walk as Models: each rotated by a random unit quaternion,
// moved and given Gaussian noise of 1 Å.
PairMatrix tmMatrix() {
  MeasureOptions opt;
  opt.atoms.atoms = AtomSelection::CA;
  PairMatrix m(opt, PairMetric::tm);
  vk_test::Lcg64 rng(2024);
  const std::vector<double> base = walk(100, rng);
  for (int s = 0; s < 1000; ++s) {
    double q[4], qn = 0;
    for (double& v : q) v = gauss(rng), qn += v * v;
    for (double& v : q) v /= std::sqrt(qn);
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    const double R[3][3] = {{w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z}};
    Model model;
    Chain chain;
    chain.id = "A";
    for (std::size_t a = 0; a < 100; ++a) {
      Residue r;
      r.num = (int)a + 1;
      r.name = "A";
      Atom atom;
      atom.name = " CA ";
      const double* p = &base[3 * a];
      atom.xyz = {(float)(R[0][0] * p[0] + R[0][1] * p[1] + R[0][2] * p[2] + (double)(s % 7) * 40.0 + gauss(rng)),
                  (float)(R[1][0] * p[0] + R[1][1] * p[1] + R[1][2] * p[2] + gauss(rng)),
                  (float)(R[2][0] * p[0] + R[2][1] * p[1] + R[2][2] * p[2] + gauss(rng))};
      r.atoms.push_back(atom);
      chain.residues.push_back(r);
    }
    model.chains.push_back(chain);
    m.add(model);
  }
  return m;
}

// Two reference rows (2,000 pairs) per iteration on one thread.
void BM_MatrixTm1000x100(benchmark::State& state) {
  static const PairMatrix m = tmMatrix();
  double checksum = 0;
  const std::size_t rows = 2;
  const double cpu0 = processCpuSeconds();
  for (auto _ : state)
    m.computeRows(0, rows, 1, [&](std::size_t, std::size_t n, const double* tm, const uint32_t*) {
      for (std::size_t k = 0; k < n * m.size(); ++k) checksum += tm[k];
    });
  const double cpu = processCpuSeconds() - cpu0;
  const double pairs = (double)state.iterations() * rows * m.size();
  state.counters["pairs_per_cpu_s"] = cpu > 0 ? pairs / cpu : 0;
  state.counters["mean_tm"] = checksum / pairs;
}

}  // namespace

BENCHMARK(BM_MatrixTm1000x100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TmScore566)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TmScore100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TmScore1A8O)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
