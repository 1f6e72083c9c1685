// Fourier resampling of whole-cell density grids, and the grid-size and wrapping helpers.
#include "resampling.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <iostream>

#include "../transforms/fourier.hpp"
#include "../core/cancellation.hpp"
#include "../core/messages.hpp"
#include "../core/threads.hpp"

namespace vornask {

bool factorsLTE19(int n) {
  if (n < 1) return false;
  static const int primes[] = {2, 3, 5, 7, 11, 13, 17, 19};
  for (int p : primes)
    while (n % p == 0) n /= p;
  return n == 1;
}

int findSampling(float target, int mult) {
  if (mult < 1) mult = 1;
  if (mult > kMaxSamplingSize) return 0;
  if (target <= 0.0f) return mult;
  const double q = std::floor((double)(target / (float)mult) + 0.5);
  if (!(q * mult <= (double)kMaxSamplingSize)) return 0;
  int n = mult * (int)q;
  if (n < mult) n = mult;  // a target below mult / 2 would start at 0
  while (!factorsLTE19(n)) {
    if (n > kMaxSamplingSize - mult) return 0;
    n += mult;
  }
  return n;
}

int pos_mod(int a, int b) {
  int r = a % b;
  return r < 0 ? r + b : r;
}

float pos_mod(float a, float b) {
  float r = std::fmod(a, b);
  return r < 0 ? r + b : r;
}

double pos_mod(double a, double b) {
  double r = std::fmod(a, b);
  return r < 0 ? r + b : r;
}

namespace {

// Per output index (0-based) the 0-based input index whose frequency it takes, or -1 for a
// padded frequency. Keeps m = min(nIn, nOut) frequencies: 0..h and the m - h - 1 highest
// negative ones, h = m / 2.
std::vector<int> frequencySources(int nIn, int nOut) {
  const int m = std::min(nIn, nOut);
  const int h = m / 2;
  const int inLo = nIn - m + h + 1;
  const int outLo = nOut - m + h + 1;
  std::vector<int> src(nOut, -1);
  for (int i = 1; i <= nOut; ++i) {
    if (i <= h + 1)
      src[i - 1] = i - 1;
    else if (i > outLo)
      src[i - 1] = i - outLo + inLo - 1;
  }
  return src;
}

// Element loops run in ordered chunks of at least this many values on the library's threads;
// every element is computed on its own, so the split changes no value.
const std::size_t kElementGrain = std::size_t(1) << 16;

template <class Body>
void forElements(std::size_t count, Body&& body) {
  detail::parallelFor(count, body, kElementGrain);
}

}  // namespace

template <class S, class T>
void resample(const FArray3D<S>& in, FArray3D<T>& out, std::vector<int> dims) {
  const int n0 = in.u1(), n1 = in.u2(), n2 = in.u3();
  const bool validDims = dims.size() >= 3 && dims[0] >= 1 && dims[1] >= 1 && dims[2] >= 1;
  if (validDims && n0 == dims[0] && n1 == dims[1] && n2 == dims[2]) {
    if (out.u1() != n0 || out.u2() != n1 || out.u3() != n2) out.dimension(n0, n1, n2);
    forElements(in.size(), [&](std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i) out[i] = (T)in[i];
    });
    return;
  }
  // The two-axis product is tested first, so the three-axis one cannot wrap.
  if (!validDims || (int64_t)dims[0] * dims[1] > maxResampleGridPoints() ||
      (int64_t)dims[0] * dims[1] * dims[2] > maxResampleGridPoints() ||
      (int64_t)n0 * n1 * n2 > maxResampleGridPoints()) {
    detail::Message(MessageLevel::error) << "Error, resample() target grid is invalid or too large." << '\n';
    out.clear();
    return;
  }
  out.dimension(dims[0], dims[1], dims[2]);

  FArray3D<std::complex<double>> padded;
  {
    // The spectrum is released once its kept frequencies are copied.
    FArray3D<std::complex<double>> spectrum;
    fourier::fft3(in, spectrum);
    checkCancelled();
    padded.dimension(dims[0], dims[1], dims[2]);
    const std::vector<int> s0 = frequencySources(n0, dims[0]);
    const std::vector<int> s1 = frequencySources(n1, dims[1]);
    const std::vector<int> s2 = frequencySources(n2, dims[2]);
    // Each plane of the padded spectrum (last index k) is zeroed and filled on its own.
    const std::size_t plane = (std::size_t)dims[0] * dims[1];
    detail::parallelFor((std::size_t)dims[2], [&](std::size_t kb, std::size_t ke) {
      for (std::size_t k = kb; k < ke; ++k) {
        checkCancelled();
        std::complex<double>* p = padded.data() + k * plane;
        std::fill(p, p + plane, std::complex<double>(0.0, 0.0));
        if (s2[k] < 0) continue;
        for (int j = 0; j < dims[1]; ++j) {
          if (s1[j] < 0) continue;
          for (int i = 0; i < dims[0]; ++i) {
            if (s0[i] < 0) continue;
            padded(i + 1, j + 1, (int)k + 1) = spectrum(s0[i] + 1, s1[j] + 1, s2[k] + 1);
          }
        }
      }
    }, std::max<std::size_t>(1, kElementGrain / std::max<std::size_t>(plane, 1)));
  }
  // Normalised inverse in place, then the real parts: the same values as the real-output
  // inverse, without its temporary complex grid.
  fourier::ifft3(padded, padded);
  const std::complex<double>* src = padded.data();
  forElements(padded.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) out[i] = (T)src[i].real();
  });
}

template void resample<float, double>(const FArray3D<float>& in, FArray3D<double>& out,
                                      std::vector<int> dims);

void ElectronDensity::resize(float spacing) {
  const int e0 = density.u1(), e1 = density.u2(), e2 = density.u3();
  if (e0 != cellGrid[0] || e1 != cellGrid[1] || e2 != cellGrid[2]) {
    detail::Message(MessageLevel::error) << "Error, resize() not supported for maps not covering the entire unit cell." << '\n';
    detail::Message(MessageLevel::error) << "   " << cellGrid[0] << " != " << e0 << " || " << cellGrid[1] << " != " << e1
              << " || " << cellGrid[2] << " != " << e2 << '\n';
    return;
  }

  std::vector<int> newGrid(3);
  std::vector<float> newOrigin(3);
  for (int d = 0; d < 3; ++d) {
    const float t = cellDim[d] / spacing;
    newGrid[d] = (t <= 0.0f) ? minMult[d] : findSampling(t, minMult[d]);
  }
  const bool sameGrid = newGrid[0] == e0 && newGrid[1] == e1 && newGrid[2] == e2;
  const int64_t points = (int64_t)newGrid[0] * newGrid[1] * newGrid[2];
  if (newGrid[0] < 1 || newGrid[1] < 1 || newGrid[2] < 1 ||
      (!sameGrid && (points > maxResampleGridPoints() ||
                     (int64_t)e0 * e1 * e2 > maxResampleGridPoints()))) {
    detail::Message(MessageLevel::error) << "Error, resize() to a spacing of " << spacing
              << " gives a grid that is invalid or too large." << '\n';
    return;
  }
  for (int d = 0; d < 3; ++d)
    newOrigin[d] = (float)newGrid[d] * gridOrigin[d] / (float)cellGrid[d];

  FArray3D<double> resampled;
  resample(density, resampled, newGrid);

  detail::Message(MessageLevel::info) << "Resizing " << e0 << "x" << e1 << "x" << e2 << " to " << resampled.u1() << "x"
            << resampled.u2() << "x" << resampled.u3() << '\n';

  density.dimension(newGrid[0], newGrid[1], newGrid[2]);
  forElements(density.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) density[i] = (float)resampled[i];
  });
  cellGrid = newGrid;
  gridOrigin = newOrigin;

  detail::Message(MessageLevel::info) << " new extent: " << density.u1() << " x " << density.u2() << " x " << density.u3() << '\n';
  detail::Message(MessageLevel::info) << " new origin: " << gridOrigin[0] << " x " << gridOrigin[1] << " x "
            << gridOrigin[2] << '\n';
  detail::Message(MessageLevel::info) << "   new grid: " << cellGrid[0] << " x " << cellGrid[1] << " x " << cellGrid[2] << '\n';
}

}  // namespace vornask
