// Forward and inverse discrete Fourier transforms of 1-, 2- and 3-index grid arrays.
#pragma once

#include <complex>

#include "../arrays/farray.hpp"

namespace vornask {

// Every function reads `in` and re-dimensions `out` to the sizes of `in` (ranges from 1, whatever
// `out` held before), then fills it in storage order (first index fastest). With indices counted
// from 0 and n1 (x n2 (x n3)) points:
//   forward  X[k] = sum_j x[j] exp(-2 pi i (j1 k1/n1 + j2 k2/n2 + j3 k3/n3))      (no scaling)
//   inverse  x[j] = (1/N) sum_k X[k] exp(+2 pi i (...)),   N = n1 n2 n3 as a double,
// the division by N being applied to every output element after the unnormalised transform.
// Real inputs are widened to complex with a zero imaginary part; real outputs keep the real part
// of the full complex result (no symmetry of the spectrum is assumed), rounded to float for float
// outputs. Transforms are full complex ones: n real points give n complex values.
//
// `in` and `out` may be the same complex array: the transform is then done in place.
// An input with no elements gives an output of the same (empty) sizes. Nothing is kept between
// calls, so calls on different arrays are independent. Sizes whose prime factors are all small
// are the fast ones.
//
// With vornask::setThreads(n > 1), transforms of large grids share their loops out among n
// threads (FFTW's threads library) where that keeps every line's arithmetic and order, and run
// on one thread where it would not (one-dimensional problems among them): the results are the
// same bits for any thread count.
//
// Every function may be called from any number of threads at once on separate arrays: plans
// are made and released under one lock (FFTW's planner is not thread-safe), transforms run
// unlocked. Planning leaves FFTW's own thread setting (fftw_plan_with_nthreads) at 1. A host
// program that also plans FFTW transforms itself from other threads must make FFTW's planner
// thread-safe on its own side (fftw_make_planner_thread_safe).
namespace fourier {

void fft(const FArray1D<std::complex<double>>& in, FArray1D<std::complex<double>>& out);
void fft(const FArray1D<double>& in, FArray1D<std::complex<double>>& out);
void fft(const FArray1D<float>& in, FArray1D<std::complex<double>>& out);
void ifft(const FArray1D<std::complex<double>>& in, FArray1D<std::complex<double>>& out);
void ifft(const FArray1D<std::complex<double>>& in, FArray1D<double>& out);
void ifft(const FArray1D<std::complex<double>>& in, FArray1D<float>& out);

void fft2(const FArray2D<std::complex<double>>& in, FArray2D<std::complex<double>>& out);
void fft2(const FArray2D<double>& in, FArray2D<std::complex<double>>& out);
void fft2(const FArray2D<float>& in, FArray2D<std::complex<double>>& out);
void ifft2(const FArray2D<std::complex<double>>& in, FArray2D<std::complex<double>>& out);
void ifft2(const FArray2D<std::complex<double>>& in, FArray2D<double>& out);
void ifft2(const FArray2D<std::complex<double>>& in, FArray2D<float>& out);

void fft3(const FArray3D<std::complex<double>>& in, FArray3D<std::complex<double>>& out);
void fft3(const FArray3D<double>& in, FArray3D<std::complex<double>>& out);
void fft3(const FArray3D<float>& in, FArray3D<std::complex<double>>& out);
void ifft3(const FArray3D<std::complex<double>>& in, FArray3D<std::complex<double>>& out);
void ifft3(const FArray3D<std::complex<double>>& in, FArray3D<double>& out);
void ifft3(const FArray3D<std::complex<double>>& in, FArray3D<float>& out);

// Same results as fft3 and ifft3 of complex arrays, for callers holding a non-const input.
void fft3_dynamic(FArray3D<std::complex<double>>& in, FArray3D<std::complex<double>>& out);
void ifft3_dynamic(FArray3D<std::complex<double>>& in, FArray3D<std::complex<double>>& out);

// A three-index complex transform planned once for one size and reused: for loops that transform
// many grids of the same size (one object per thread), where planning each call would cost more
// than the transform. It owns an aligned buffer of n1 x n2 x n3 values (first index fastest, as
// FArray3D stores them) and transforms it in place on the calling thread, unnormalised both
// ways (inverse: the caller divides by size()). The plan depends only on the sizes, so every
// object of one size gives the same bits. An object is used by one thread at a time.
class Transform3 {
 public:
  Transform3(int n1, int n2, int n3);
  ~Transform3();
  Transform3(const Transform3&) = delete;
  Transform3& operator=(const Transform3&) = delete;
  std::complex<double>* data() { return data_; }
  std::size_t size() const { return size_; }
  // False when no plan could be made (the transforms then leave the buffer as it is).
  bool valid() const { return forward_ != nullptr && inverse_ != nullptr; }
  void forward();
  void inverse();

 private:
  std::complex<double>* data_ = nullptr;
  std::size_t size_ = 0;
  void* forward_ = nullptr;
  void* inverse_ = nullptr;
};

}  // namespace fourier

}  // namespace vornask
