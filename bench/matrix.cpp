// Speed of the matrix command's pair computation: 1,000 structures of 100 alpha carbons (one
// chain tiled with random rigid motions and 1 A of noise), with and without superposition, on one
// and two threads, and the same superposed matrix by a vectorised numpy Kabsch (batched einsum and
// numpy.linalg.svd, bench/numpy_kabsch.py, run by /usr/bin/python3) on the same coordinates.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/lcg.hpp"
#include "compare/atom_selection.hpp"
#include "compare/pair_matrix.hpp"

using namespace vornask;

namespace {

constexpr int kStructures = 1000, kAtoms = 100;

// The coordinates: a chain of 3.8 A steps with a persistent direction, then per structure a
// random rotation (a random unit quaternion), a shift and uniform noise of +-1 A per coordinate.
const std::vector<std::vector<double>>& ensemble() {
  static const std::vector<std::vector<double>> sets = [] {
    vk_test::Lcg64 rng(2024);
    std::vector<double> base;
    double p[3] = {0, 0, 0}, d[3] = {1, 0, 0};
    for (int i = 0; i < kAtoms; ++i) {
      for (int k = 0; k < 3; ++k) d[k] += 0.9 * (rng.uniform() - 0.5);
      const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (int k = 0; k < 3; ++k) {
        d[k] /= n;
        p[k] += 3.8 * d[k];
        base.push_back(p[k]);
      }
    }
    std::vector<std::vector<double>> out;
    for (int s = 0; s < kStructures; ++s) {
      double q[4], qn = 0;
      for (double& v : q) {
        v = rng.uniform() - 0.5;
        qn += v * v;
      }
      for (double& v : q) v /= std::sqrt(qn);
      const double w = q[0], x = q[1], y = q[2], z = q[3];
      const double R[3][3] = {{w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y)},
                              {2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x)},
                              {2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z}};
      const double t[3] = {50 * rng.uniform(), 50 * rng.uniform(), 50 * rng.uniform()};
      std::vector<double> xyz(3 * kAtoms);
      for (int a = 0; a < kAtoms; ++a)
        for (int i = 0; i < 3; ++i)
          xyz[3 * a + i] = R[i][0] * base[3 * a] + R[i][1] * base[3 * a + 1] + R[i][2] * base[3 * a + 2] + t[i] +
                           2.0 * (rng.uniform() - 0.5);
      out.push_back(xyz);
    }
    return out;
  }();
  return sets;
}

double processCpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The ensemble as Models of one chain, one CA per residue (float coordinates, as read).
PairMatrix matrixOf(const MeasureOptions& opt) {
  PairMatrix m(opt);
  for (const std::vector<double>& xyz : ensemble()) {
    Model model;
    Chain chain;
    chain.id = "A";
    for (int a = 0; a < kAtoms; ++a) {
      Residue r;
      r.num = a + 1;
      Atom atom;
      atom.name = " CA ";
      atom.xyz = {(float)xyz[3 * a], (float)xyz[3 * a + 1], (float)xyz[3 * a + 2]};
      r.atoms.push_back(atom);
      chain.residues.push_back(r);
    }
    model.chains.push_back(chain);
    m.add(model);
  }
  return m;
}

void runMatrix(benchmark::State& state, bool superpose) {
  MeasureOptions opt;
  opt.superpose = superpose;
  const PairMatrix m = matrixOf(opt);
  const int threads = (int)state.range(0);
  // 200 reference rows per iteration: 200,000 pairs.
  const std::size_t rows = 200;
  double checksum = 0;
  const double cpu0 = processCpuSeconds();
  for (auto _ : state) {
    m.computeRows(0, rows, threads, [&](std::size_t, std::size_t n, const double* rmsd, const uint32_t*) {
      for (std::size_t k = 0; k < n * m.size(); ++k) checksum += rmsd[k];
    });
  }
  const double cpu = processCpuSeconds() - cpu0;
  benchmark::DoNotOptimize(checksum);
  const double pairs = (double)state.iterations() * rows * m.size();
  state.counters["pairs_per_s"] = benchmark::Counter(pairs, benchmark::Counter::kIsRate);
  state.counters["pairs_per_s_per_thread"] = benchmark::Counter(pairs / threads, benchmark::Counter::kIsRate);
  // Pairs per second of CPU time of all threads: the rate per core, whatever else the machine runs.
  state.counters["pairs_per_cpu_s"] = cpu > 0 ? pairs / cpu : 0;
  state.counters["mean_rmsd"] = checksum / pairs;
}

void BM_MatrixPlainRmsd(benchmark::State& state) { runMatrix(state, false); }
void BM_MatrixSuperposed(benchmark::State& state) { runMatrix(state, true); }
// Real time: the work runs on threads other than the benchmark's own.
BENCHMARK(BM_MatrixPlainRmsd)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixSuperposed)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// numpy on the same coordinates; the script times its own computation (loading excluded).
void BM_NumpyKabsch(benchmark::State& state) {
  const std::string path = "/tmp/vornask_bench_ensemble.f64";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
      state.SkipWithError("cannot write the coordinates");
      return;
    }
    for (const std::vector<double>& xyz : ensemble()) std::fwrite(xyz.data(), sizeof(double), xyz.size(), f);
    std::fclose(f);
  }
  const std::string here = __FILE__;
  const std::string script = here.substr(0, here.find_last_of('/') + 1) + "numpy_kabsch.py";
  const std::string cmd = "/usr/bin/python3 " + script + " " + path + " " + std::to_string(kStructures) + " " +
                          std::to_string(kAtoms) + " 200";
  double pairs = 0, seconds = 0, cpuSeconds = 0;
  for (auto _ : state) {
    std::FILE* p = popen(cmd.c_str(), "r");
    char line[512] = {0};
    const bool got = p && std::fgets(line, sizeof line, p);
    if (p) pclose(p);
    double n = 0, s = 0, c = 0;
    if (!got || std::sscanf(line, "{\"pairs\": %lf, \"seconds\": %lf, \"cpu_seconds\": %lf", &n, &s, &c) != 3) {
      state.SkipWithError("the numpy script did not run (needs /usr/bin/python3 with numpy)");
      break;
    }
    pairs += n;
    seconds += s;
    cpuSeconds += c;
    state.SetIterationTime(s);
  }
  std::remove(path.c_str());
  if (seconds > 0) state.counters["pairs_per_s"] = pairs / seconds;
  if (cpuSeconds > 0) state.counters["pairs_per_cpu_s"] = pairs / cpuSeconds;
}
BENCHMARK(BM_NumpyKabsch)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
