// Fourier transform, spline prefilter, many-point spline evaluation and resampling on one and two threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

#include "core/threads.hpp"
#include "density/bspline.hpp"
#include "density/resampling.hpp"
#include "tests/support/lcg.hpp"
#include "transforms/fourier.hpp"

using namespace vornask;

namespace {

const int kN = 128;

double sample(std::size_t i) { return std::sin(0.013 * (double)i) + 0.001 * (double)(i % 31); }

// Wall time is the figure; the CPU column is the whole process's (every thread's) CPU time, so
// that on a shared machine the work done per iteration can be compared between thread counts.
// Runs the benchmark with state.range(0) threads and one thread afterwards.
struct ThreadsFor {
  explicit ThreadsFor(const benchmark::State& state) { setThreads((int)state.range(0)); }
  ~ThreadsFor() { setThreads(1); }
};

// Forward complex transform of a 128^3 grid, out of place.
void BM_fft3_128(benchmark::State& state) {
  FArray3D<std::complex<double>> in(kN, kN, kN), out;
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = std::complex<double>(sample(i), sample(i + 7));
  ThreadsFor threads(state);
  for (auto _ : state) {
    fourier::fft3(in, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_fft3_128)->Arg(1)->Arg(2)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// Spline coefficients of a 128^3 grid (the copy of the samples is not timed).
void BM_coefficients3_128(benchmark::State& state) {
  std::vector<double> samples((std::size_t)kN * kN * kN), c;
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = sample(i);
  int dims[3] = {kN, kN, kN};
  ThreadsFor threads(state);
  for (auto _ : state) {
    state.PauseTiming();
    c = samples;
    state.ResumeTiming();
    benchmark::DoNotOptimize(SplineInterp::compute_coefficients3(c.data(), dims));
  }
}
BENCHMARK(BM_coefficients3_128)->Arg(1)->Arg(2)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// Values at 10^6 positions spread over a 128^3 coefficient grid, wrapped seams included.
void BM_interp3_points(benchmark::State& state) {
  std::vector<double> c((std::size_t)kN * kN * kN);
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = sample(i);
  int dims[3] = {kN, kN, kN};
  SplineInterp::compute_coefficients3(c.data(), dims);
  const std::size_t n = 1000000;
  std::vector<double> X(3 * n), values(n);
  vk_test::Lcg32 rng(3);
  for (double& x : X) x = rng.uniform() * (kN + 2) - 1;
  ThreadsFor threads(state);
  for (auto _ : state) {
    SplineInterp::interp3_points(c.data(), dims, X.data(), n, values.data());
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)n);
}
BENCHMARK(BM_interp3_points)->Arg(1)->Arg(2)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// A 96^3 map resampled to 128^3 (the padding of a map refined from 1.33 to 1 A voxels).
void BM_resample_96_to_128(benchmark::State& state) {
  FArray3D<float> in(96, 96, 96);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = (float)sample(i);
  FArray3D<double> out;
  ThreadsFor threads(state);
  for (auto _ : state) {
    resample(in, out, {kN, kN, kN});
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_resample_96_to_128)->Arg(1)->Arg(2)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
