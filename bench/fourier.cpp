// Speed of the array Fourier transforms against direct engine calls on the same grids.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <complex>
#include <cstdint>

#include "transforms/fourier.hpp"
#include "tests/support/lcg.hpp"

using namespace vornask;

namespace {

using cplx = std::complex<double>;

template <class T>
void fillGrid(FArray3D<T>& a, int n) {
  a.dimension(n, n, n);
  vk_test::Lcg64 rng(0x2545F4914F6CDD1Dull);
  for (std::size_t l = 0; l < a.size(); ++l) {
    const double x = rng.uniform() - 0.5;
    if constexpr (std::is_same<T, cplx>::value)
      a[l] = cplx(x, 0.25 - x);
    else
      a[l] = T(x);
  }
}

// The reference: what a caller of the engine itself would write for one transform, with the
// same flags and one plan per call on the same storage.
void direct(const FArray3D<cplx>& in, FArray3D<cplx>& out, int sign) {
  fftw_plan p = fftw_plan_dft_3d(in.u3(), in.u2(), in.u1(),
                                 reinterpret_cast<fftw_complex*>(const_cast<cplx*>(in.data())),
                                 reinterpret_cast<fftw_complex*>(out.data()), sign, FFTW_ESTIMATE);
  fftw_execute(p);
  fftw_destroy_plan(p);
}

void BM_fft3_complex(benchmark::State& state) {
  FArray3D<cplx> in, out;
  fillGrid(in, int(state.range(0)));
  for (auto _ : state) {
    fourier::fft3(in, out);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_direct_engine_forward(benchmark::State& state) {
  FArray3D<cplx> in, out;
  fillGrid(in, int(state.range(0)));
  out.dimension(in.u1(), in.u2(), in.u3());
  for (auto _ : state) {
    direct(in, out, FFTW_FORWARD);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_ifft3_complex(benchmark::State& state) {
  FArray3D<cplx> in, out;
  fillGrid(in, int(state.range(0)));
  for (auto _ : state) {
    fourier::ifft3(in, out);
    benchmark::DoNotOptimize(out.data());
  }
}

// Unnormalised, as the engine delivers it; the wrapper adds the division by the point count.
void BM_direct_engine_backward(benchmark::State& state) {
  FArray3D<cplx> in, out;
  fillGrid(in, int(state.range(0)));
  out.dimension(in.u1(), in.u2(), in.u3());
  for (auto _ : state) {
    direct(in, out, FFTW_BACKWARD);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_fft3_float_input(benchmark::State& state) {
  FArray3D<float> in;
  FArray3D<cplx> out;
  fillGrid(in, int(state.range(0)));
  for (auto _ : state) {
    fourier::fft3(in, out);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_ifft3_float_output(benchmark::State& state) {
  FArray3D<cplx> in;
  FArray3D<float> out;
  fillGrid(in, int(state.range(0)));
  for (auto _ : state) {
    fourier::ifft3(in, out);
    benchmark::DoNotOptimize(out.data());
  }
}

}  // namespace

BENCHMARK(BM_fft3_complex)->Arg(128)->Arg(95)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_direct_engine_forward)->Arg(128)->Arg(95)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ifft3_complex)->Arg(128)->Arg(95)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_direct_engine_backward)->Arg(128)->Arg(95)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fft3_float_input)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ifft3_float_output)->Arg(128)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
