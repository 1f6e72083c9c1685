// Array Fourier transforms over FFTW (double precision, one estimated plan per call).
#include "fourier.hpp"

#include <fftw3.h>

#include <array>
#include <cstddef>
#include <iostream>
#include <mutex>
#include "../core/messages.hpp"

namespace vornask {

// Each call plans the transform afresh for its sizes and releases the plan before returning.
// A real-input forward call widens its input straight into `out` and transforms it there (no
// temporary grid); a real-output inverse call holds one temporary complex grid besides its
// input and output.
namespace fourier {
namespace {

using cplx = std::complex<double>;

template <class T>
std::array<int, 1> extents(const FArray1D<T>& a) {
  return {a.u1()};
}
template <class T>
std::array<int, 2> extents(const FArray2D<T>& a) {
  return {a.u1(), a.u2()};
}
template <class T>
std::array<int, 3> extents(const FArray3D<T>& a) {
  return {a.u1(), a.u2(), a.u3()};
}

template <class T>
void dimensionTo(FArray1D<T>& a, const std::array<int, 1>& n) {
  a.dimension(n[0]);
}
template <class T>
void dimensionTo(FArray2D<T>& a, const std::array<int, 2>& n) {
  a.dimension(n[0], n[1]);
}
template <class T>
void dimensionTo(FArray3D<T>& a, const std::array<int, 3>& n) {
  a.dimension(n[0], n[1], n[2]);
}

// FFTW's planner keeps process-wide state: plans are made and destroyed one at a time.
std::mutex& plannerMutex() {
  static std::mutex m;
  return m;
}

// Unnormalised transform of `in` into `out` (re-dimensioned to the sizes of `in`). The engine
// lists sizes slowest first, so the first index is its last, contiguous axis. An out-of-place
// complex plan made with FFTW_ESTIMATE leaves its input untouched; when `in` is `out` the
// storage is kept by the re-dimensioning and the plan is in place.
template <int R>
void transform(const FArray<cplx, R>& in, FArray<cplx, R>& out, int sign) {
  const std::array<int, R> n = extents(in);
  dimensionTo(out, n);
  if (out.size() == 0) return;
  int dims[R];
  for (int d = 0; d < R; ++d) dims[d] = n[R - 1 - d];
  fftw_complex* src = reinterpret_cast<fftw_complex*>(const_cast<cplx*>(in.data()));
  fftw_complex* dst = reinterpret_cast<fftw_complex*>(out.data());
  fftw_plan plan;
  {
    std::lock_guard<std::mutex> lock(plannerMutex());
    plan = fftw_plan_dft(R, dims, src, dst, sign, FFTW_ESTIMATE);
  }
  if (plan == nullptr) {
    detail::Message(MessageLevel::error) << "Error, no Fourier transform plan for a grid of " << out.size() << " points." << '\n';
    out = cplx(0.0, 0.0);
    return;
  }
  fftw_execute(plan);  // executing a plan is safe alongside other threads' transforms
  std::lock_guard<std::mutex> lock(plannerMutex());
  fftw_destroy_plan(plan);
}

template <int R>
void forward(const FArray<cplx, R>& in, FArray<cplx, R>& out) {
  transform(in, out, FFTW_FORWARD);
}

template <int R>
void inverse(const FArray<cplx, R>& in, FArray<cplx, R>& out) {
  transform(in, out, FFTW_BACKWARD);
  // Dividing a complex value by a real one divides both parts; done over the parts as a flat
  // run of doubles (the layout std::complex guarantees) so that the loop vectorises.
  const double count = static_cast<double>(out.size());
  double* v = reinterpret_cast<double*>(out.data());
  for (std::size_t l = 0, e = 2 * out.size(); l < e; ++l) v[l] /= count;
}

// Real input: widened straight into `out`, which is then transformed in place. No temporary
// grid is needed, and the result is the complex transform of the widened values.
template <class Real, int R>
void forwardReal(const FArray<Real, R>& in, FArray<cplx, R>& out) {
  dimensionTo(out, extents(in));
  const Real* src = in.data();
  cplx* dst = out.data();
  for (std::size_t l = 0, e = in.size(); l < e; ++l) dst[l] = cplx(static_cast<double>(src[l]), 0.0);
  forward(out, out);
}

// Real output: the unnormalised complex result goes into one temporary grid; each real part is
// divided by the point count there (the real part of z / N is Re(z) / N exactly) and stored.
// `out` is re-dimensioned first so that its old storage is released before the temporary exists.
template <class Real, int R>
void inverseReal(const FArray<cplx, R>& in, FArray<Real, R>& out) {
  dimensionTo(out, extents(in));
  FArray<cplx, R> full;
  transform(in, full, FFTW_BACKWARD);
  const double count = static_cast<double>(full.size());
  const cplx* src = full.data();
  Real* dst = out.data();
  for (std::size_t l = 0, e = full.size(); l < e; ++l)
    dst[l] = static_cast<Real>(src[l].real() / count);
}

}  // namespace

void fft(const FArray1D<cplx>& in, FArray1D<cplx>& out) { forward(in, out); }
void fft(const FArray1D<double>& in, FArray1D<cplx>& out) { forwardReal(in, out); }
void fft(const FArray1D<float>& in, FArray1D<cplx>& out) { forwardReal(in, out); }
void ifft(const FArray1D<cplx>& in, FArray1D<cplx>& out) { inverse(in, out); }
void ifft(const FArray1D<cplx>& in, FArray1D<double>& out) { inverseReal(in, out); }
void ifft(const FArray1D<cplx>& in, FArray1D<float>& out) { inverseReal(in, out); }

void fft2(const FArray2D<cplx>& in, FArray2D<cplx>& out) { forward(in, out); }
void fft2(const FArray2D<double>& in, FArray2D<cplx>& out) { forwardReal(in, out); }
void fft2(const FArray2D<float>& in, FArray2D<cplx>& out) { forwardReal(in, out); }
void ifft2(const FArray2D<cplx>& in, FArray2D<cplx>& out) { inverse(in, out); }
void ifft2(const FArray2D<cplx>& in, FArray2D<double>& out) { inverseReal(in, out); }
void ifft2(const FArray2D<cplx>& in, FArray2D<float>& out) { inverseReal(in, out); }

void fft3(const FArray3D<cplx>& in, FArray3D<cplx>& out) { forward(in, out); }
void fft3(const FArray3D<double>& in, FArray3D<cplx>& out) { forwardReal(in, out); }
void fft3(const FArray3D<float>& in, FArray3D<cplx>& out) { forwardReal(in, out); }
void ifft3(const FArray3D<cplx>& in, FArray3D<cplx>& out) { inverse(in, out); }
void ifft3(const FArray3D<cplx>& in, FArray3D<double>& out) { inverseReal(in, out); }
void ifft3(const FArray3D<cplx>& in, FArray3D<float>& out) { inverseReal(in, out); }

void fft3_dynamic(FArray3D<cplx>& in, FArray3D<cplx>& out) { forward(in, out); }
void ifft3_dynamic(FArray3D<cplx>& in, FArray3D<cplx>& out) { inverse(in, out); }

}  // namespace fourier

}  // namespace vornask
